// The Windows window's service panel comes from its resource script; the Qt
// window's from the shell's command table. These tests hold the script to
// the table (the same buttons, captions, ids and order, toggles as pressed
// buttons) and to the grid both windows share, so neither window can drift.
#include "app/shell.h"
#include "platform/service_panel_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

// The words of `text` split at `separator`, each with the spaces around it
// taken off.
std::vector<std::string> Fields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, separator);) {
        size_t first = field.find_first_not_of(" \t");
        size_t last = field.find_last_not_of(" \t\r");
        fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    }
    return fields;
}

// The #define NAME NUMBER lines of the script's id header.
std::map<std::string, int> ResourceIds() {
    std::map<std::string, int> ids;
    std::istringstream lines(ReadAll(kWin32Folder + "resource_ids.h"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string directive, name, number;
        words >> directive >> name >> number;
        if (directive == "#define" && !number.empty() &&
            number.find_first_not_of("0123456789") == std::string::npos) {
            ids[name] = std::stoi(number);
        }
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
    std::vector<ScriptButton> buttons;
    // CONTROL "caption", ID_NAME, "Button", STYLE, x, y, w, h
    for (std::string line; std::getline(block, line);) {
        size_t open = line.find("CONTROL \"");
        if (open == std::string::npos) continue;
        size_t captionStart = open + 9;
        size_t captionEnd = line.find('"', captionStart);
        std::vector<std::string> rest = Fields(line.substr(captionEnd + 1), ',');
        // rest: "", ID_NAME, "Button", STYLE, x, y, w, h
        if (rest.size() != 8 || rest[2] != "\"Button\"") continue;
        EXPECT_TRUE(ids.count(rest[1])) << rest[1] << " has no number in resource_ids.h";
        const std::string& style = rest[3];
        bool toggles = style.find("BS_AUTOCHECKBOX") != std::string::npos &&
                       style.find("BS_PUSHLIKE") != std::string::npos;
        buttons.push_back({line.substr(captionStart, captionEnd - captionStart), ids[rest[1]],
                           toggles, std::stoi(rest[4]), std::stoi(rest[5]), std::stoi(rest[6]),
                           std::stoi(rest[7])});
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
    std::string scriptText = ReadAll(kWin32Folder + "orlant.rc");
    size_t header = scriptText.find("IDD_SERVICE_PANEL DIALOG");
    ASSERT_NE(header, std::string::npos);
    std::vector<std::string> size =
        Fields(scriptText.substr(header + 24, scriptText.find('\n', header) - header - 24), ',');
    ASSERT_EQ(size.size(), 4u);
    int rows = static_cast<int>((script.size() + kButtonsPerRow - 1) / kButtonsPerRow);
    EXPECT_EQ(std::stoi(size[3]),
              kFirstRowDu + (rows - 1) * kRowStepDu + kButtonHeightDu + kBottomMarginDu);
}

}  // namespace
}  // namespace orlant
