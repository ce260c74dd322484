#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/logic/column_widths.h"
#include "ui/logic/palette.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/subject_filter.h"
#include "ui/logic/window_geometry.h"
#include "ui/memory_settings.h"

namespace kestrova::ui {
namespace {

struct ScrollCase {
    const char* first;
    const char* last;
    bool shown;
};

TEST(ScrollbarTest, ShownOnlyWhenPartOfTheContentIsOutOfView) {
    const ScrollCase cases[] = {{"0.0", "1.0", false}, {"0.0", "0.8", true}, {"0.2", "1.0", true},
                                {"bad", "1.0", true},  {"0", "1", false},    {"", "1.0", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(should_show_scrollbar(c.first, c.last), c.shown) << c.first << " " << c.last;
    }
}

struct UsableCase {
    const char* text;
    int min_width;
    int min_height;
    bool usable;
    bool has_position;
};

TEST(GeometryTextTest, UsableAndPositionRules) {
    const UsableCase cases[] = {
        {"900x700+10+10", 800, 600, true, true},   {"700x700+10+10", 800, 600, false, true},
        {"bad", 800, 600, false, false},           {"", 1, 1, false, false},
        {"900x700", 800, 600, true, false},        {"900x700-10+20", 800, 600, true, true},
        {"  900x700+0+0  ", 800, 600, true, true}, {"900700+1+1", 1, 1, false, false},
        {"900xabc+1+1", 1, 1, false, false},       {"900x700+1", 1, 1, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(geometry_is_usable(c.text, c.min_width, c.min_height), c.usable) << c.text;
        EXPECT_EQ(geometry_has_position(c.text), c.has_position) << c.text;
    }
}

TEST(GeometryTextTest, SavedGeometryOrDefault) {
    EXPECT_EQ(resolve_saved_geometry("900x700+10+10", "800x600", 800, 600), "900x700+10+10");
    EXPECT_EQ(resolve_saved_geometry(" 900x700+10+10 ", "800x600", 800, 600), "900x700+10+10");
    EXPECT_EQ(resolve_saved_geometry("700x500+10+10", "800x600", 800, 600), "800x600");
    EXPECT_EQ(resolve_saved_geometry("", "800x600", 800, 600), "800x600");
}

TEST(GeometryTextTest, FormatAndParseRoundTripWithEdgeOffsets) {
    EXPECT_EQ(format_geometry(1180, 760, 30, 40), "1180x760+30+40");
    const auto parsed = parse_geometry("1180x760-5-7");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->x_from_right);
    EXPECT_TRUE(parsed->y_from_bottom);
    EXPECT_EQ(parsed->x, 5);
    EXPECT_EQ(parsed->y, 7);
}

TEST(GeometryTextTest, NegativeCoordinatesAreWrittenAndReadAsPositionsNotEdgeOffsets) {
    // A window on a screen left of or above the primary one has negative coordinates; "-" would
    // mean an offset from the right or bottom edge, so they are written "+-x" as the toolkit does.
    EXPECT_EQ(format_geometry(1180, 760, -1500, 40), "1180x760+-1500+40");
    EXPECT_EQ(format_geometry(1180, 760, 30, -8), "1180x760+30+-8");
    const auto parsed = parse_geometry(format_geometry(1180, 760, -1500, -8));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->has_position);
    EXPECT_FALSE(parsed->x_from_right);
    EXPECT_FALSE(parsed->y_from_bottom);
    EXPECT_EQ(parsed->x, -1500);
    EXPECT_EQ(parsed->y, -8);
    EXPECT_TRUE(geometry_is_usable("1180x760+-1500+40", 1000, 680));
    // The text rule of a position stays sign, digits, sign, digits.
    EXPECT_FALSE(geometry_has_position("1180x760+-1500+40"));
    EXPECT_FALSE(parse_geometry("1180x760--5+40")->has_position);
    EXPECT_FALSE(parse_geometry("1180x760+-+40")->has_position);

    const std::vector<ScreenRect> screens{{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
    const auto placed = place_on_screens(*parse_geometry("1180x760+-1500+40"), screens);
    EXPECT_EQ(placed.x, -1500);
    EXPECT_EQ(placed.y, 40);
}

TEST(GeometryPlacementTest, KeepsAVisiblePlaceAndRescuesALostOne) {
    const std::vector<ScreenRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // On the second screen: kept as it is.
    auto placed = place_on_screens(*parse_geometry("1000x700+2000+100"), screens);
    EXPECT_EQ(placed.x, 2000);
    EXPECT_EQ(placed.y, 100);
    // On a screen that is no longer attached: centred on the primary screen.
    placed = place_on_screens(*parse_geometry("1000x700+5000+3000"), screens);
    EXPECT_EQ(placed.x, 460);
    EXPECT_EQ(placed.y, 190);
    // Larger than the primary screen: cut to it.
    placed = place_on_screens(*parse_geometry("3000x2000+9000+9000"), screens);
    EXPECT_EQ(placed.width, 1920);
    EXPECT_EQ(placed.height, 1080);
    // Title bar above the screen: the window is centred again so that it can be grabbed.
    placed = place_on_screens(*parse_geometry("1000x700+100+0"), {{0, 100, 1920, 980}});
    EXPECT_GE(placed.y, 100);
    // Offsets from the bottom and right edges are measured from those edges.
    placed = place_on_screens(*parse_geometry("1000x700+100-50"), screens);
    EXPECT_EQ(placed.y, 1080 - 700 - 50);
    // An offset from the right edge is measured from that edge.
    placed = place_on_screens(*parse_geometry("1000x700-20+30"), screens);
    EXPECT_EQ(placed.x, 1920 - 1000 - 20);
}

TEST(ColumnWidthsTest, EncodingRaisesToTheMinimumWithSortedUnescapedKeys) {
    EXPECT_EQ(encode_column_widths({{"buyer_name", 260}, {"amount", 18}}),
              R"({"amount":20,"buyer_name":260})");
    EXPECT_EQ(encode_column_widths({{"买方", 100}}), "{\"买方\":100}");
}

TEST(ColumnWidthsTest, DecodingKeepsOnlyKnownWholeWidths) {
    const std::string encoded = encode_column_widths({{"buyer_name", 260}, {"amount", 18}});
    EXPECT_EQ(decode_column_widths(encoded, {"buyer_name", "amount", "email"}),
              (ColumnWidths{{"buyer_name", 260}, {"amount", 20}}));
    EXPECT_EQ(decode_column_widths(R"({"gone": 300, "email": "210"})", {"email"}),
              (ColumnWidths{{"email", 210}}));
    EXPECT_EQ(decode_column_widths(R"({"a": 19, "b": "x", "c": 120.7, "d": null, "e": [1]})",
                                   {"a", "b", "c", "d", "e"}),
              (ColumnWidths{{"c", 120}}));
    EXPECT_TRUE(decode_column_widths("not-json", {"a"}).empty());
    EXPECT_TRUE(decode_column_widths("[1,2]", {"a"}).empty());
    EXPECT_TRUE(decode_column_widths("", {"a"}).empty());
}

TEST(SubjectFilterTest, DeletedSubjectFallsBackToAllAndIsRewritten) {
    testing::MemorySettings settings;
    const std::vector<SubjectChoice> cached{{"s1", "甲公司"}, {"", "无编号"}, {"s2", "乙公司"}};
    EXPECT_EQ(normalized_subject_filter(settings, TASKS_SUBJECT_FILTER_KEY, cached), "__all__");
    EXPECT_EQ(settings.writes[TASKS_SUBJECT_FILTER_KEY], 0);

    settings.values[TASKS_SUBJECT_FILTER_KEY] = "s2";
    EXPECT_EQ(subject_filter_query_id(settings, TASKS_SUBJECT_FILTER_KEY, cached), "s2");

    settings.values[TASKS_SUBJECT_FILTER_KEY] = "s9";
    EXPECT_EQ(normalized_subject_filter(settings, TASKS_SUBJECT_FILTER_KEY, cached), "__all__");
    EXPECT_EQ(settings.values[TASKS_SUBJECT_FILTER_KEY], "__all__");
    EXPECT_EQ(subject_filter_query_id(settings, TASKS_SUBJECT_FILTER_KEY, cached), "");

    const auto choices = subject_filter_choices(cached);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].name, "全部");
    EXPECT_EQ(choices[1].id, "s1");
    EXPECT_EQ(choices[2].id, "s2");
}

TEST(AnnouncementsTest, OnlyCompleteAnnouncementsInCacheOrder) {
    const auto shown = clickable_announcements({{"置顶公告", "https://a.example/1"},
                                                {"", "https://a.example/2"},
                                                {"无链接", " "},
                                                {"最新公告", "https://a.example/3"}});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "置顶公告");
    EXPECT_EQ(shown[1].title, "最新公告");
}

TEST(StyleSheetTest, EveryNamedLookIsInTheSheetWithItsPaletteColours) {
    const std::string sheet = build_client_style_sheet();
    for (const char* name :
         {styles::PRIMARY_BUTTON, styles::SECONDARY_BUTTON, styles::DANGER_BUTTON,
          styles::SMALL_BUTTON, styles::SUPPORT_BUTTON, styles::SETTINGS_NAV_BUTTON,
          styles::SETTINGS_NAV_SELECTED_BUTTON, styles::NAV_BUTTON, styles::NAV_SELECTED_BUTTON,
          styles::MUTED_LABEL, styles::TITLE_LABEL, styles::LOGIN_SUPPORT_LABEL,
          styles::SIDEBAR_FRAME}) {
        EXPECT_NE(sheet.find(std::string("\"") + name + "\"]"), std::string::npos) << name;
    }
    EXPECT_NE(sheet.find(std::string("QPushButton[kstyle=\"Primary\"] { color: ") + UI_ON_PRIMARY +
                         "; background: " + UI_PRIMARY),
              std::string::npos);
    EXPECT_NE(sheet.find("\"Microsoft YaHei UI\", \"Microsoft YaHei\", \"WenQuanYi Micro Hei\""),
              std::string::npos);
}

}  // namespace
}  // namespace kestrova::ui
