// The Windows window's main dialog, service panel and pictures come from its
// resource script; the Qt window's from the program's own tables
// (platform/main_dialog.h, platform/service_panel_layout.h). These tests
// hold the script to those tables, so neither window can drift.
#include "platform/main_dialog.h"
#include "platform/service_panel_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <map>
#include <set>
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

struct ScriptControl {
    std::string text;
    int id;
    std::string kind;   // the window class: "Button", "Static", "ListBox", ...
    std::string style;
    int x, y, w, h;
};

// The text from `header`'s line up to its END, or empty when the script has
// no such block.
std::string BlockOf(const std::string& header) {
    std::string script = ReadAll(kWin32Folder + "orlant.rc");
    size_t start = script.find("\n" + header);
    EXPECT_NE(start, std::string::npos) << header << " is not in the script";
    if (start == std::string::npos) return {};
    size_t end = script.find("\nEND", start);
    return script.substr(start + 1, end - start - 1);
}

// The controls of one dialog template of the script, in template order.
std::vector<ScriptControl> ControlsOf(const std::string& dialog) {
    std::istringstream block(BlockOf(dialog + " DIALOG"));
    std::map<std::string, int> ids = ResourceIds();
    std::vector<ScriptControl> controls;
    // CONTROL "text", ID_NAME, "Class", STYLE, x, y, w, h
    for (std::string line; std::getline(block, line);) {
        size_t open = line.find("CONTROL \"");
        if (open == std::string::npos) continue;
        size_t textStart = open + 9;
        size_t textEnd = line.find('"', textStart);
        std::vector<std::string> rest = Fields(line.substr(textEnd + 1), ',');
        // rest: "", ID_NAME, "Class", STYLE, x, y, w, h
        if (rest.size() != 8) {
            ADD_FAILURE() << "not a control line: " << line;
            continue;
        }
        EXPECT_TRUE(ids.count(rest[1])) << rest[1] << " has no number in resource_ids.h";
        controls.push_back({line.substr(textStart, textEnd - textStart), ids[rest[1]],
                            rest[2].substr(1, rest[2].size() - 2), rest[3], std::stoi(rest[4]),
                            std::stoi(rest[5]), std::stoi(rest[6]), std::stoi(rest[7])});
    }
    return controls;
}

// The width and height a DIALOG header gives its template.
std::vector<int> SizeOf(const std::string& dialog) {
    std::string block = BlockOf(dialog + " DIALOG");
    std::string header = block.substr(0, block.find('\n'));
    std::vector<std::string> numbers = Fields(header.substr(header.find("DIALOG") + 6), ',');
    std::vector<int> size;
    for (size_t i = 2; i < numbers.size(); ++i) size.push_back(std::stoi(numbers[i]));
    return size;
}

bool Has(const std::string& style, const char* flag) {
    for (const std::string& word : Fields(style, '|')) {
        if (word == flag) return true;
    }
    return false;
}

// The kind and text placement the script's class and style give a control.
std::pair<ControlKind, TextAlign> ReadAs(const ScriptControl& control) {
    if (control.kind == "Button") {
        return {Has(control.style, "BS_AUTORADIOBUTTON") ? ControlKind::RadioButton
                                                         : ControlKind::PushButton,
                TextAlign::None};
    }
    const bool middle = Has(control.style, "SS_CENTERIMAGE");
    if (Has(control.style, "SS_CENTER") && middle) return {ControlKind::Text, TextAlign::Centre};
    if (Has(control.style, "SS_LEFT") && middle) return {ControlKind::Text, TextAlign::LeftMiddle};
    if (Has(control.style, "SS_LEFT")) return {ControlKind::Text, TextAlign::TopLeftWrapping};
    return {ControlKind::Text, TextAlign::None};
}

TEST(ResourceScript, MainDialogIsTheProgramsRows) {
    const std::vector<ScriptControl> script = ControlsOf("IDD_MAIN");
    const std::vector<DialogRow>& rows = MainDialogRows();
    ASSERT_EQ(script.size(), rows.size()) << "the script's main dialog and the program's differ";
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(script[i].id, rows[i].id);
        EXPECT_EQ(script[i].text, rows[i].text);
        const auto [kind, align] = ReadAs(script[i]);
        EXPECT_EQ(kind, rows[i].kind);
        EXPECT_EQ(align, rows[i].align) << script[i].style;
        EXPECT_EQ((std::vector<int>{script[i].x, script[i].y, script[i].w, script[i].h}),
                  (std::vector<int>{rows[i].x, rows[i].y, rows[i].w, rows[i].h}));
    }
    EXPECT_EQ(SizeOf("IDD_MAIN"), (std::vector<int>{kDialogWidthDu, kDialogHeightDu}));
}

TEST(ResourceScript, ServicePanelHoldsTheListAndStatusLineOnTheSharedGrid) {
    using namespace panel;
    // Its buttons are the window's to add, from the command table: the
    // script has none, so no button can be in one window and not the other.
    std::map<int, std::vector<int>> places;
    for (const ScriptControl& control : ControlsOf("IDD_SERVICE_PANEL")) {
        EXPECT_NE(control.kind, "Button") << control.text;
        places[control.id] = {control.x, control.y, control.w, control.h};
    }
    EXPECT_EQ(places[ID_LOG_LIST], (std::vector<int>{kLeftDu, kListTopDu, kWidthDu, kListHeightDu}));
    EXPECT_EQ(places[ID_STATUS_LINE],
              (std::vector<int>{kLeftDu, kStatusTopDu, kWidthDu, kStatusHeightDu}));
    // The panel's buttons stand below the status line, inside the width.
    const DuRect first = ButtonPlace(0);
    EXPECT_GT(first.y, kStatusTopDu + kStatusHeightDu);
    const DuRect last = ButtonPlace(kButtonsPerRow - 1);
    EXPECT_LE(last.x + last.w, kLeftDu + kWidthDu);
}

TEST(ResourceScript, PicturesAreTheProgramsPictures) {
    std::set<int> script;
    std::istringstream lines(ReadAll(kWin32Folder + "orlant.rc"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, type, file;
        words >> number >> type >> file;
        if (type != "BITMAP") continue;
        script.insert(std::stoi(number));
        // The picture's number names its file.
        EXPECT_EQ(std::filesystem::path(file.substr(1, file.size() - 2)).filename(),
                  number + ".bmp");
        EXPECT_TRUE(std::filesystem::exists(kWin32Folder + file.substr(1, file.size() - 2)))
            << file;
    }
    EXPECT_EQ(script, std::set<int>(std::begin(kPictures), std::end(kPictures)));
}

}  // namespace
}  // namespace orlant
