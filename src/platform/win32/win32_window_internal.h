// What the Win32 window's source files share and nobody else needs:
// <windows.h> with the common controls and dialogs, the resource ids, and
// the window's private messages and timers.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include "platform/win32/resource_ids.h"
#include "platform/win32/wide_text.h"

namespace orlant::win32 {

// Private messages of the window itself, in the WM_APP range so they never
// meet the core's messages (MSG_BASE + n) or a control's.
constexpr UINT kWakeMessage = WM_APP + 1;   // run one job of the cross-thread queue
constexpr UINT kPaintMessage = WM_APP + 2;  // give the core its onPaint()
constexpr UINT kEndMessage = WM_APP + 3;    // end the program; wParam: exit code

// Timer ids.
constexpr UINT_PTR kTickTimer = 1;      // the core's tick
constexpr UINT_PTR kLogBatchTimer = 2;  // shows the lines batched from other threads

}  // namespace orlant::win32
