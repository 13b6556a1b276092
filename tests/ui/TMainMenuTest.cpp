#include "ui/TMainMenu.h"

#include "ui/TApplication.h"
#include "ui/TForm.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AccessKeysTest, EachCaptionTakesItsFirstFreeLetterOrDigit) {
    struct Case {
        const char* name;
        std::vector<std::string> captions;
        std::vector<char> keys;
    } const cases[] = {
        {"the main menu", {"Open URL...", "Change Font...", "About..."}, {'O', 'C', 'A'}},
        {"taken letters are skipped", {"Open", "Options", "Other"}, {'O', 'P', 'T'}},
        {"lower case counts as upper", {"edit", "Exit"}, {'E', 'X'}},
        {"digits count, punctuation does not", {"...1st", "2nd"}, {'1', '2'}},
        {"characters outside ASCII do not count",
         {"\xc3\x96"
          "ffnen"},
         {'F'}},
        {"nothing left", {"ab", "ba", "a"}, {'A', 'B', 0}},
        {"empty caption", {"", "x"}, {0, 'X'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessKeys(c.captions), c.keys);
    }
}

// A form with an empty menu bar of its own.
TFormLayout smallForm() {
    TFormLayout layout;
    layout.Width = 300;
    layout.Height = 200;
    return layout;
}

class TMainMenuTest : public testing::Test {
protected:
    TApplication application;
    TForm form{smallForm()};
    TMainMenu* menu = new TMainMenu(&form);
};

TEST_F(TMainMenuTest, TheBarMarksTheKeysAndDispatchesClicks) {
    std::vector<TObject*> senders;
    auto* first = new TMenuItem(menu, "Open URL...", [&](TObject* sender) { senders.push_back(sender); });
    auto* second = new TMenuItem(menu, "R&D Order", [&](TObject* sender) { senders.push_back(sender); });
    menu->Add(first);
    menu->Add(second);
    form.SetMenu(menu);

    EXPECT_EQ(first->text(), QStringLiteral("&Open URL..."));
    EXPECT_EQ(second->text(), QStringLiteral("&R&&D Order"));
    EXPECT_EQ(second->Caption(), "R&D Order");
    EXPECT_EQ(form.menuBar(), menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0], first);

    second->trigger();
    first->trigger();
    EXPECT_EQ(senders, (std::vector<TObject*>{second, first}));
}

TEST_F(TMainMenuTest, TheItemIsNoLongerHighlightedWhileItsCommandRuns) {
    std::vector<const QAction*> highlighted;
    auto* item =
        new TMenuItem(menu, "Open URL...", [&](TObject*) { highlighted.push_back(menu->activeAction()); });
    menu->Add(item);
    form.SetMenu(menu);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 5000));

    const QPoint onItem = menu->actionGeometry(item).center();
    struct Way {
        const char* name;
        std::function<void()> choose;
    } const ways[] = {
        {"a click", [&] { QTest::mouseClick(menu, Qt::LeftButton, {}, onItem); }},
        {"a second click", [&] { QTest::mouseClick(menu, Qt::LeftButton, {}, onItem); }},
        {"Alt with its key", [&] { QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        highlighted.clear();
        way.choose();
        ASSERT_EQ(highlighted.size(), 1u) << "the command runs once";
        EXPECT_EQ(highlighted.front(), nullptr);
    }
}

} // namespace
