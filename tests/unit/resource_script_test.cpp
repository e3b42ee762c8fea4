// The Windows window's service panel comes from its resource script; the Qt
// window's from the shell's command table. These tests hold the script to
// the table (the same buttons, captions, ids and order, toggles as pressed
// buttons) and to the grid both windows share, so neither window can drift.
#include "app/shell.h"
#include "platform/service_panel_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orlant {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kWin32Folder = std::string(ORLANT_SOURCE_DIR) + "/src/platform/win32/";

// The #define NAME NUMBER lines of the script's id header.
std::map<std::string, int> ResourceIds() {
    std::map<std::string, int> ids;
    std::istringstream lines(ReadAll(kWin32Folder + "resource_ids.h"));
    std::regex define(R"(^#define\s+(\w+)\s+(\d+))");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, define)) ids[m[1]] = std::stoi(m[2]);
    }
    return ids;
}

struct ScriptButton {
    std::string caption;
    int id;
    bool toggles;
    int x, y, w, h;
};

// The buttons of one dialog template of the script, in template order.
std::vector<ScriptButton> ButtonsOf(const std::string& dialog) {
    std::string script = ReadAll(kWin32Folder + "orlant.rc");
    size_t start = script.find("\n" + dialog + " DIALOG");
    EXPECT_NE(start, std::string::npos) << dialog << " is not in the script";
    if (start == std::string::npos) return {};
    size_t begin = script.find("\nBEGIN", start);
    size_t end = script.find("\nEND", begin);
    std::istringstream block(script.substr(begin, end - begin));
    std::map<std::string, int> ids = ResourceIds();
    std::regex control(
        R"re(CONTROL\s+"([^"]*)",\s*(\w+),\s*"Button",\s*([^,]+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))re");
    std::vector<ScriptButton> buttons;
    std::smatch m;
    for (std::string line; std::getline(block, line);) {
        if (!std::regex_search(line, m, control)) continue;
        EXPECT_TRUE(ids.count(m[2])) << m[2] << " has no number in resource_ids.h";
        std::string style = m[3];
        bool toggles = style.find("BS_AUTOCHECKBOX") != std::string::npos &&
                       style.find("BS_PUSHLIKE") != std::string::npos;
        buttons.push_back({m[1], ids[m[2]], toggles, std::stoi(m[4]), std::stoi(m[5]),
                           std::stoi(m[6]), std::stoi(m[7])});
    }
    return buttons;
}

TEST(ResourceScript, ServicePanelHasTheCommandTablesButtonsInItsOrder) {
    std::vector<ScriptButton> script = ButtonsOf("IDD_SERVICE_PANEL");
    std::vector<const Shell::Route*> table;
    for (const Shell::Route& route : Shell::commandTable()) {
        if (route.caption != nullptr) table.push_back(&route);
    }
    ASSERT_EQ(script.size(), table.size()) << "the panel's buttons and the command table differ";
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i]->caption);
        EXPECT_EQ(script[i].caption, table[i]->caption);
        EXPECT_EQ(script[i].id, table[i]->id);
        EXPECT_EQ(script[i].toggles, table[i]->toggle);
    }
}

TEST(ResourceScript, ServicePanelButtonsStandOnTheSharedGrid) {
    using namespace panel;
    std::vector<ScriptButton> script = ButtonsOf("IDD_SERVICE_PANEL");
    for (size_t i = 0; i < script.size(); ++i) {
        SCOPED_TRACE(script[i].caption);
        int row = static_cast<int>(i) / kButtonsPerRow;
        int column = static_cast<int>(i) % kButtonsPerRow;
        EXPECT_EQ(script[i].x, kLeftDu + column * kButtonStepDu);
        EXPECT_EQ(script[i].y, kFirstRowDu + row * kRowStepDu);
        EXPECT_EQ(script[i].w, kButtonWidthDu);
        EXPECT_EQ(script[i].h, kButtonHeightDu);
    }
    // The template is as tall as its last row and the margin under it.
    std::string script_text = ReadAll(kWin32Folder + "orlant.rc");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script_text, m,
                                  std::regex(R"(IDD_SERVICE_PANEL DIALOG 0, 0, (\d+), (\d+))")));
    int rows = static_cast<int>((script.size() + kButtonsPerRow - 1) / kButtonsPerRow);
    EXPECT_EQ(std::stoi(m[2]),
              kFirstRowDu + (rows - 1) * kRowStepDu + kButtonHeightDu + kBottomMarginDu);
}

}  // namespace
}  // namespace orlant
