// Windows' device ids read as text: the USB vendor and product, the serial
// number and the interface of FTDI's, the plain USB and the composite
// forms, and ids that are malformed or of another bus (nothing is made
// up from those). Then port names: "COMn" in a port name, a device path and
// a friendly name, the name that opens it, and the words a port is shown in.
#include <gtest/gtest.h>

#include <string>

#include "common/port_choice.h"
#include "common/windows_device_ids.h"

namespace orlant {
namespace {

struct IdCase {
    const char* name;
    const char* hardwareId;
    const char* instanceId;
    const char* parentId;
    bool usb;
    uint16_t vendorId;
    uint16_t productId;
    const char* serial;
    int interfaceNumber;
};

const IdCase kIdCases[] = {
    // FTDI's bus: the serial, then the port's letter.
    {"FT232R: the serial and port A", "FTDIBUS\\COMPORT&VID_0403&PID_6001",
     "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "", true, 0x0403, 0x6001, "A50285BI", 0},
    {"FT2232 port B is interface 1", "FTDIBUS\\COMPORT&VID_0403&PID_6010",
     "FTDIBUS\\VID_0403+PID_6010+FT4ZK1R7B\\0000", "", true, 0x0403, 0x6010, "FT4ZK1R7", 1},
    {"FT4232 port D is interface 3", "FTDIBUS\\COMPORT&VID_0403&PID_6011",
     "FTDIBUS\\VID_0403+PID_6011+FTXQ2Z9OD\\0000", "", true, 0x0403, 0x6011, "FTXQ2Z9O", 3},
    {"a serial ending in a letter keeps it", "",
     "FTDIBUS\\VID_0403+PID_6001+A6008isPA\\0000", "", true, 0x0403, 0x6001, "A6008isP", 0},
    {"an FTDI chip without a serial: a location id", "FTDIBUS\\COMPORT&VID_0403&PID_6001",
     "FTDIBUS\\VID_0403+PID_6001+6&2B3A1F0&0&1A\\0000", "", true, 0x0403, 0x6001, "", -1},
    {"no port letter after the serial", "FTDIBUS\\COMPORT&VID_0403&PID_6001",
     "FTDIBUS\\VID_0403+PID_6001+A50285BIE\\0000", "", true, 0x0403, 0x6001, "", -1},
    {"a lone letter is no serial", "", "FTDIBUS\\VID_0403+PID_6001+A\\0000", "", true, 0x0403,
     0x6001, "", -1},
    // Plain USB: the instance id's last part.
    {"CP210x with its serial", "USB\\VID_10C4&PID_EA60&REV_0100", "USB\\VID_10C4&PID_EA60\\0001",
     "", true, 0x10C4, 0xEA60, "0001", -1},
    {"lower-case hex", "", "USB\\Vid_067b&Pid_2303\\AB12", "", true, 0x067B, 0x2303, "AB12", -1},
    {"a location id is no serial", "USB\\VID_067B&PID_2303&REV_0300",
     "USB\\VID_067B&PID_2303\\5&1A2B3C4D&0&2", "", true, 0x067B, 0x2303, "", -1},
    // Composite: MI_xx, the serial from the parent.
    {"an interface of a composite device", "USB\\VID_2341&PID_0043&REV_0001&MI_00",
     "USB\\VID_2341&PID_0043&MI_00\\6&3A1B2C3D&0&0000", "", true, 0x2341, 0x0043, "", 0},
    {"the interface's serial is its device's", "USB\\VID_0483&PID_5740&MI_02",
     "USB\\VID_0483&PID_5740&MI_02\\7&1F2E3D4C&0&0002", "USB\\VID_0483&PID_5740\\3276365C3234",
     true, 0x0483, 0x5740, "3276365C3234", 2},
    {"a parent of another device gives nothing", "",
     "USB\\VID_0483&PID_5740&MI_02\\7&1F2E3D4C&0&0002", "USB\\VID_05E3&PID_0608\\HUB1234", true,
     0x0483, 0x5740, "", 2},
    {"a parent with a location id gives nothing", "",
     "USB\\VID_0483&PID_5740&MI_00\\7&1F&0&0000", "USB\\VID_0483&PID_5740\\6&2D&0&4", true,
     0x0483, 0x5740, "", 0},
    {"the hardware id gives the interface the instance lacks", "USB\\VID_1A86&PID_7523&MI_01",
     "USB\\VID_1A86&PID_7523\\5&77&0&1", "", true, 0x1A86, 0x7523, "", 1},
    {"an interface's last part is never a serial", "", "USB\\VID_2341&PID_0043&MI_01\\0001", "",
     true, 0x2341, 0x0043, "", 1},
    {"FTDI's bus without the port's name gives no serial", "",
     "FTDIBUS\\COMPORT&VID_0403&PID_6001\\0000", "", true, 0x0403, 0x6001, "", -1},
    // Only the hardware id.
    {"the hardware id alone: ids, no serial", "USB\\VID_1A86&PID_7523&REV_0263", "", "", true,
     0x1A86, 0x7523, "", -1},
    {"a malformed instance id leaves the hardware id", "USB\\VID_1A86&PID_7523",
     "USB\\VID_1A86&PID_752\\0001", "", true, 0x1A86, 0x7523, "", -1},
    // Other buses and broken ids: nothing.
    {"a built-in port", "ACPI\\PNP0501", "ACPI\\PNP0501\\1", "", false, 0, 0, "", -1},
    {"a Bluetooth port", "BTHENUM\\{00001101-0000-1000-8000-00805f9b34fb}_LOCALMFG&000f",
     "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_VID&00010046_PID&0000\\8&2F&0&000000000000_0000000A",
     "", false, 0, 0, "", -1},
    {"a PCI card", "PCI\\VEN_1415&DEV_C158", "PCI\\VEN_1415&DEV_C158&SUBSYS_00001415\\4&1A&0&00E4",
     "", false, 0, 0, "", -1},
    {"empty", "", "", "", false, 0, 0, "", -1},
    {"no device part", "USB", "USB\\", "", false, 0, 0, "", -1},
    {"a vendor without a product", "USB\\VID_10C4", "USB\\VID_10C4\\0001", "", false, 0, 0, "",
     -1},
    {"five hex digits", "", "USB\\VID_10C40&PID_EA60\\0001", "", false, 0, 0, "", -1},
    {"not hex", "", "USB\\VID_10G4&PID_EA60\\0001", "", false, 0, 0, "", -1},
    {"a vendor given twice", "", "USB\\VID_10C4&VID_0403&PID_EA60\\0001", "", false, 0, 0, "",
     -1},
    {"a bad interface spoils the id", "", "USB\\VID_2341&PID_0043&MI_0\\6&3A&0&0000", "", false, 0,
     0, "", -1},
    {"an instance id with a fourth part", "", "USB\\VID_10C4&PID_EA60\\0001\\X", "", false, 0, 0,
     "", -1},
    {"an FTDI id in the wrong order", "", "FTDIBUS\\PID_6001+VID_0403+A50285BIA\\0000", "", false,
     0, 0, "", -1},
    {"an FTDI id with a part too many", "", "FTDIBUS\\VID_0403+PID_6001+A5+B\\0000", "", false,
     0, 0, "", -1},
    {"separators only", "\\\\\\", "&&\\+\\&", "\\", false, 0, 0, "", -1},
    {"a serial with a space", "", "USB\\VID_10C4&PID_EA60\\00 01", "", true, 0x10C4, 0xEA60, "",
     -1},
    {"a serial with a byte above ASCII", "", "USB\\VID_10C4&PID_EA60\\00\xE9", "", true, 0x10C4,
     0xEA60, "", -1},
};

TEST(WindowsDeviceIdsTest, IdsOfEachForm) {
    for (const IdCase& c : kIdCases) {
        SCOPED_TRACE(c.name);
        const WindowsDeviceIds ids = ParseWindowsDeviceIds(c.hardwareId, c.instanceId, c.parentId);
        EXPECT_EQ(ids.usb, c.usb);
        EXPECT_EQ(ids.vendorId, c.vendorId);
        EXPECT_EQ(ids.productId, c.productId);
        EXPECT_EQ(ids.serial, c.serial);
        EXPECT_EQ(ids.interfaceNumber, c.interfaceNumber);
    }
}

// Every cut of a real id, and every byte value in place of each character,
// parses to a whole id or to nothing, never to a part of one (a vendor
// without its product) and never to a serial with a separator in it.
TEST(WindowsDeviceIdsTest, DamagedIdsGiveNothingFalse) {
    const std::string whole[] = {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000",
                                 "USB\\VID_2341&PID_0043&MI_00\\6&3A1B2C3D&0&0000",
                                 "USB\\VID_10C4&PID_EA60\\0001"};
    auto check = [](const std::string& id) {
        SCOPED_TRACE(id);
        const WindowsDeviceIds ids = ParseWindowsDeviceIds(id, id, id);
        if (!ids.usb) {
            EXPECT_EQ(ids.vendorId, 0);
            EXPECT_EQ(ids.productId, 0);
            EXPECT_EQ(ids.serial, "");
            EXPECT_EQ(ids.interfaceNumber, -1);
        }
        EXPECT_EQ(ids.serial.find_first_of("\\& ,"), std::string::npos);
        EXPECT_LE(ids.interfaceNumber, 255);
    };
    for (const std::string& id : whole) {
        for (size_t n = 0; n <= id.size(); ++n) check(id.substr(0, n));
        for (size_t at = 0; at < id.size(); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string changed = id;
                changed[at] = static_cast<char>(byte);
                check(changed);
            }
        }
    }
}

TEST(WindowsDeviceIdsTest, ComNumbers) {
    const struct {
        const char* text;
        int port;      // ComNumberOf
        int friendly;  // ComNumberInFriendlyName
    } cases[] = {
        {"COM7", 7, 0},
        {"com12", 12, 0},
        {"\\\\.\\COM12", 12, 0},
        {"COM4096", 4096, 0},
        {"COM4097", 0, 0},
        {"COM0", 0, 0},
        {"COM07", 0, 0},
        {"COM", 0, 0},
        {"COM7 ", 0, 0},
        {" COM7", 0, 0},
        {"COM-7", 0, 0},
        {"COM99999999999", 0, 0},
        {"LPT1", 0, 0},
        {"\\\\.\\CNCA0", 0, 0},
        {"\\\\?\\COM7", 0, 0},
        {"", 0, 0},
        {"USB Serial Port (COM7)", 0, 7},
        {"Communications Port (COM1)", 0, 1},
        {"Silicon Labs CP210x USB to UART Bridge (COM12)", 0, 12},
        {"Printer Port (LPT1)", 0, 0},
        {"ELTIMA Virtual Serial Port (COM5->COM6)", 0, 0},
        {"USB Serial Port (COM7) ", 0, 0},
        {"Port (\\\\.\\COM7)", 0, 0},
        {"(COM3)", 0, 3},
        {")", 0, 0},
        {"COM7)", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ComNumberOf(c.text), c.port);
        EXPECT_EQ(ComNumberInFriendlyName(c.text), c.friendly);
    }
}

TEST(WindowsDeviceIdsTest, NamesThatOpen) {
    EXPECT_EQ(OpenableDeviceName("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(OpenableDeviceName("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(OpenableDeviceName("com12"), "\\\\.\\com12");
    EXPECT_EQ(OpenableDeviceName("\\\\.\\COM12"), "\\\\.\\COM12");
    EXPECT_EQ(OpenableDeviceName("\\\\.\\CNCA0"), "\\\\.\\CNCA0");
    EXPECT_EQ(OpenableDeviceName("COM12.txt"), "COM12.txt");
    EXPECT_EQ(OpenableDeviceName(""), "");
}

DiscoveredPort found(int com, const std::string& friendlyName, const std::string& serial) {
    DiscoveredPort port;
    port.device = "COM" + std::to_string(com);
    port.comNumber = com;
    port.serial = serial;
    port.description = PortDescription(friendlyName, serial);
    return port;
}

TEST(WindowsDeviceIdsTest, PortsInWords) {
    EXPECT_EQ(PortDescription("USB Serial Port (COM7)", "A50285BI"),
              "USB Serial Port (COM7), serial A50285BI");
    EXPECT_EQ(PortDescription("USB Serial Port (COM7)", ""), "USB Serial Port (COM7)");
    EXPECT_EQ(PortDescription("FT232R A50285BI (COM7)", "A50285BI"), "FT232R A50285BI (COM7)");
    EXPECT_EQ(PortDescription("", "A50285BI"), "serial A50285BI");

    const DiscoveredPorts present = {found(1, "Communications Port (COM1)", ""),
                                     found(7, "USB Serial Port (COM7)", "A50285BI")};
    EXPECT_EQ(DescribeDevice("COM7", present), "COM7 (USB Serial Port (COM7), serial A50285BI)");
    EXPECT_EQ(DescribeDevice("\\\\.\\COM7", present),
              "COM7 (USB Serial Port (COM7), serial A50285BI)");
    EXPECT_EQ(DescribeDevice("\\\\.\\COM1", present), "COM1 (Communications Port (COM1))");
    EXPECT_EQ(DescribeDevice("\\\\.\\COM12", present), "COM12");
    EXPECT_EQ(DescribeDevice("\\\\.\\CNCA0", present), "\\\\.\\CNCA0");
    EXPECT_EQ(DescribeDevice("COM7", {}), "COM7");
}

TEST(WindowsDeviceIdsTest, TheAdviceListsWhatIsPluggedIn) {
    EXPECT_EQ(PluggedInAdvice(3, {found(7, "USB Serial Port (COM7)", "")}),
              "Plugged in: COM7 (USB Serial Port (COM7)). Right-click Com3 to use it, or run "
              "with --port 3=COM7.");
    EXPECT_EQ(PluggedInAdvice(2, {found(5, "USB Serial Port (COM5)", "A50285BI"),
                                  found(9, "Communications Port (COM9)", "")}),
              "Plugged in: COM5 (USB Serial Port (COM5), serial A50285BI) and COM9 "
              "(Communications Port (COM9)). Right-click Com2 to use one, or run with "
              "--port 2=COM5.");
    EXPECT_EQ(PluggedInAdvice(3, {}), "");
}

}  // namespace
}  // namespace orlant
