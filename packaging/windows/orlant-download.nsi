; The Windows installer of the Orlant download utility, built by
; tools/package_windows.sh with Debian's makensis from the i686 programs:
;
;   makensis -DVERSION=1.1.0 -DSOURCE_DIR=DIR -DOUT_FILE=SETUP.exe orlant-download.nsi
;
; SOURCE_DIR holds orlant-download.exe, orlant-cli.exe, README.txt and the
; program's icon, orlant-download.ico.
;
; By default it installs for the user who runs it, with no administrator
; rights, into %LOCALAPPDATA%\Programs\Orlant Download, registered under
; HKCU. Given /ALLUSERS, or run by an administrator (and not given
; /CURRENTUSER), it installs for everyone into Program Files, registered
; under HKLM. /S installs and uninstalls without asking.
;
; The uninstaller removes the files it installed, the Start menu's shortcut
; and its own registration.
;
; A program running from the folder holds its file: the installer and the
; uninstaller then ask for it to be closed (Retry, Cancel) rather than leave
; the old program in place, or the folder half removed with its
; registration gone. Run with /S they do not ask: they end with exit code 2
; and change nothing. The user's settings (the remembered port under
; HKCU\SOFTWARE\Kestrum\DalvoCommPort) stay.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef VERSION
  !error "makensis -DVERSION=..."
!endif
!ifndef SOURCE_DIR
  !error "makensis -DSOURCE_DIR=..."
!endif
!ifndef OUT_FILE
  !define OUT_FILE "orlant-download-${VERSION}-setup.exe"
!endif

!define PRODUCT "Orlant Download"
!define PUBLISHER "Kestrum"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrlantDownload"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
Icon "${SOURCE_DIR}\orlant-download.ico"
UninstallIcon "${SOURCE_DIR}\orlant-download.ico"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
; The installed files carry the times of the build's files, which
; tools/package_windows.sh sets from SOURCE_DATE_EPOCH.
SetDateSave on

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "All rights reserved."

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers

; HeldFile NAME: $1 becomes NAME when $INSTDIR\NAME is there and cannot be
; opened for writing, which is how Windows holds a running program's file.
!macro HeldFile NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $1 "${NAME}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

; A program running from $INSTDIR: Retry once it is closed; Cancel (and /S)
; end the installer or uninstaller here, before anything has changed (the
; page says so; exit code 2, "aborted by the script").
!macro RefuseWhileRunning UN
Function ${UN}RefuseWhileRunning
  Push $0
  Push $1
  retry:
  StrCpy $1 ""
  !insertmacro HeldFile "orlant-download.exe"
  !insertmacro HeldFile "orlant-cli.exe"
  ${If} $1 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$1 is running from $INSTDIR.$\r$\nClose it, then click Retry." /SD IDCANCEL IDRETRY retry
    ; An uninstaller's Abort alone ends with 0.
    SetErrorLevel 2
    Abort "$1 is running from $INSTDIR: nothing was changed."
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

; For everyone (Program Files, HKLM) or for this user (LOCALAPPDATA, HKCU).
Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    UserInfo::GetAccountType
    Pop $R1
    ClearErrors
    ${GetOptions} $R0 "/CURRENTUSER" $R2
    ${If} $R1 == "Admin"
    ${AndIf} ${Errors}
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ; A folder given with /D= stays; the default one follows the mode.
  SetShellVarContext current
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${AndIf} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Orlant Download"
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\orlant-download.exe"
  File "${SOURCE_DIR}\orlant-cli.exe"
  File "${SOURCE_DIR}\README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orlant-download.exe" "" "$INSTDIR\orlant-download.exe" 0

  ; SHCTX: HKLM for everyone, HKCU for this user (SetShellVarContext).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orlant-download.exe,0"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Installed for everyone when HKLM's registration names this folder.
Function un.onInit
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.RefuseWhileRunning
  Delete "$INSTDIR\orlant-download.exe"
  Delete "$INSTDIR\orlant-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; HKCU\SOFTWARE\Kestrum\DalvoCommPort is the user's: it stays.
SectionEnd
