// What Windows' device ids and port names tell of a serial port, read as
// plain text so that it runs (and is tested) anywhere.
//
// A device has a hardware id (the first string of SPDRP_HARDWAREID) and an
// instance id (SetupDiGetDeviceInstanceId), both "ENUMERATOR\DEVICE\..."
// paths. The ones a serial adapter shows:
//
//   USB\VID_10C4&PID_EA60&REV_0100       hardware id of a CP210x
//   USB\VID_10C4&PID_EA60\0001           its instance id: serial "0001"
//   USB\VID_067B&PID_2303\5&1A2B3C&0&2   no serial: Windows made a location id
//   USB\VID_2341&PID_0043&MI_00\6&...    one interface of a composite device
//   FTDIBUS\COMPORT&VID_0403&PID_6001    hardware id of an FTDI port
//   FTDIBUS\VID_0403+PID_6001+A50285BIA\0000
//                                        its instance id: serial A50285BI,
//                                        port A
//
// The last part of a USB device's instance id is its serial number when the
// device has one Windows accepts; otherwise it is an id Windows makes from
// where the device is plugged in, which always holds '&'. So a last part
// with '&' (or with anything a serial number cannot hold) is no serial.
//
// An interface of a composite device (MI_xx: CDC ports that bring an IAD,
// dual-port chips on Microsoft's driver) has the location of the interface
// as its last part; the device's serial is in its parent's instance id
// (the USB device itself), which the caller may pass.
//
// FTDI's bus driver names each port "VID_xxxx+PID_xxxx+<serial><letter>":
// the chip's serial number followed by the port's letter, 'A' for the one
// port of a single-port chip and 'A' to 'D' for the ports of an FT2232 or
// FT4232. The letter is the port's USB interface (A = interface 0, B = 1,
// and so on), as Linux reports it for the same chip (bInterfaceNumber), so
// a single-port chip has interface 0. A chip with no serial number gets a
// location id with '&' there instead: then neither is known.
//
// Nothing here guesses: a part that is not written exactly as above gives
// nothing, whatever the rest of the id says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port_discovery.h"

namespace orlant {

struct WindowsDeviceIds {
    bool usb = false;  // a USB vendor and product id were found
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string serial;        // empty when the device has none (or it is not known)
    int interfaceNumber = -1;  // -1 when unknown
};

// The USB ids found in a port's hardware id and instance id, and in the
// instance id of its parent device (empty when not known). The instance id
// counts first; the hardware id fills in what it lacks.
WindowsDeviceIds ParseWindowsDeviceIds(const std::string& hardwareId,
                                       const std::string& instanceId,
                                       const std::string& parentInstanceId = {});

// n of a port name "COMn" (any case, n from 1 to 4096, no leading zero), also
// written as the device path "\\.\COMn"; 0 for anything else ("LPT1",
// "COM0", "COM7 ", "\\.\CNCA0").
int ComNumberOf(const std::string& name);

// n of the "(COMn)" a friendly name ends with, as the Ports class writes it:
// "USB Serial Port (COM7)" gives 7; 0 when it ends otherwise.
int ComNumberInFriendlyName(const std::string& friendlyName);

// The name CreateFile opens for a port the operator named: "COM12" (any COMn)
// becomes "\\.\COM12", since the bare name is a DOS device only up to COM9
// and above that a file in the current directory; any other name is taken
// as it is.
std::string OpenableDeviceName(const std::string& name);

// A found port in words: its friendly name, with ", serial X" after it when
// a serial is known and the name does not already hold it.
std::string PortDescription(const std::string& friendlyName, const std::string& serial);

// What COM n's `device` is in words: "COM7 (USB Serial Port (COM7), serial
// A50285BI)" when `present` has it, the short name ("COM7" for
// "\\.\COM7") when it does not, and any other name as it is.
std::string DescribeDevice(const std::string& device, const DiscoveredPorts& present);

}  // namespace orlant
