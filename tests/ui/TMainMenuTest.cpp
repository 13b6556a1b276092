/*
 * Tests the main menu. AccessKeys picks a distinct letter or digit for each caption, and TMainMenu
 * with its TMenuItems builds a Qt menu bar on a TForm. The fixture creates an application, a small
 * form and a menu whose owner is the form. Items added to the menu appear as actions whose text
 * marks the access key and escapes literal ampersands. Triggering an item calls its handler with
 * the item as sender. Replacing one bar with another, and the highlight while a command runs, are
 * checked too.
 */
#include "ui/TMainMenu.h"

#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AccessKeysTest, EachCaptionTakesItsFirstFreeLetterOrDigit) {
    // For Open, Options, Other, the first takes O, the second skips the taken O and takes P, and
    // the third skips O and takes t as T. For ab, ba, a, the last has only a, already taken, so it
    // gets 0.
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
    // The menu gets the form as its owner and is not deleted by the fixture.
    TMainMenu* menu = new TMainMenu(&form);
};

TEST_F(TMainMenuTest, TheBarMarksTheKeysAndDispatchesClicks) {
    std::vector<TObject*> senders;
    // Both handlers record their sender, so the list shows which items ran and in what order.
    auto* first = new TMenuItem(menu, "Open URL...", [&](TObject* sender) { senders.push_back(sender); });
    auto* second = new TMenuItem(menu, "R&D Order", [&](TObject* sender) { senders.push_back(sender); });
    menu->Add(first);
    menu->Add(second);
    form.SetMenu(menu);

    // The chosen letter gets a leading ampersand as Qt's mnemonic marker, and a literal ampersand
    // is doubled. So R&D Order shows as &R&&D Order, while Caption keeps the text as given.
    EXPECT_EQ(first->View().text(), QStringLiteral("&Open URL..."));
    EXPECT_EQ(second->View().text(), QStringLiteral("&R&&D Order"));
    EXPECT_EQ(second->Caption(), "R&D Order");
    EXPECT_EQ(form.View().menuBar(), &menu->View());
    ASSERT_EQ(menu->View().actions().size(), 2);
    EXPECT_EQ(menu->View().actions()[0], &first->View());

    // Triggered in reverse order, so the senders show that dispatch follows the action and not its
    // position.
    second->View().trigger();
    first->View().trigger();
    EXPECT_EQ(senders, (std::vector<TObject*>{second, first}));
}

// The window would delete the bar it lets go of; the first bar is still its component's.
TEST_F(TMainMenuTest, AnotherBarTakesThePlaceOfTheFirstWhichLivesOnWithItsComponent) {
    auto* other = new TMainMenu(&form);
    form.SetMenu(menu);
    form.SetMenu(other);
    // Flushes pending deferred deletions, so a bar scheduled for deletion by the replacement would
    // be gone before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.View().menuBar(), &other->View());
    EXPECT_TRUE(menu->View().isHidden());
    // Adding an item to the first bar after the swap shows it is still alive and usable.
    menu->Add(new TMenuItem(menu, "Still here", nullptr));
    EXPECT_EQ(menu->View().actions().size(), 1);
}

TEST_F(TMainMenuTest, TheItemIsNoLongerHighlightedWhileItsCommandRuns) {
    std::vector<const QAction*> highlighted;
    TMainMenuView* bar = &menu->View();
    // The handler records the bar's active action while the command runs; null means the highlight
    // was cleared before the command started.
    auto* item =
        new TMenuItem(menu, "Open URL...", [&](TObject*) { highlighted.push_back(bar->activeAction()); });
    menu->Add(item);
    form.SetMenu(menu);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.View(), 5000));

    const QPoint onItem = bar->actionGeometry(&item->View()).center();
    struct Way {
        const char* name;
        std::function<void()> choose;
    } const ways[] = {
        {"a click", [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, onItem); }},
        {"a second click", [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, onItem); }},
        {"Alt with its key", [&] { QTest::keyClick(&form.View(), Qt::Key_O, Qt::AltModifier); }},
    };
    // The second click repeats the first, so a highlight left over from it would show. Alt+O
    // reaches the same item through its access key.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        highlighted.clear();
        way.choose();
        ASSERT_EQ(highlighted.size(), 1u) << "the command runs once";
        EXPECT_EQ(highlighted.front(), nullptr);
    }
}

} // namespace
