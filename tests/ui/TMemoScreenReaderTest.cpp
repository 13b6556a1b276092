#include "ui/TMemo.h"

#include "support/TextAreaLayout.h"
#include "ui/TApplication.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::textAreaLayout;
using testsupport::windowLayout;

// What a screen reader reads, over AT-SPI, of a text area in a shown window. The tests run on a display with
// an accessibility bus (ctest's ui_window_tests_atspi); elsewhere they are skipped.
class TMemoScreenReaderTest : public testing::Test {
protected:
    TMemoScreenReaderTest()
        : form(windowLayout()), component(new TMemo(&form, textAreaLayout())),
          memo(&component->View().area()) {
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form.View(), 5000));
        memo->setFocus();
    }

    void SetUp() override {
        if (std::getenv("TAMBLEWICK_ACCESSIBILITY_BUS") == nullptr) {
            GTEST_SKIP() << "no accessibility bus";
        }
        // Qt's bridge comes up once it has reached the accessibility bus.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            << "the accessibility bridge is not active on the accessibility bus";
    }

    struct Read {
        QString text;
        int start = 0;
        int end = 0;
    };
    // Each query ("char:OFFSET", "word:OFFSET", "line:OFFSET") as tests/support/read-over-atspi, another
    // process, reads it; the event loop runs meanwhile, so that the text area can answer.
    std::vector<Read> readOverAtspi(const QStringList& queries) {
        QProcess reader;
        QStringList arguments = {QString::number(QCoreApplication::applicationPid())};
        arguments += queries;
        reader.start(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../support/read-over-atspi"), arguments);
        const bool done = reader.waitForStarted(5000) &&
                          QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 30000);
        if (!done) {
            reader.kill();
            reader.waitForFinished(5000);
        }
        EXPECT_TRUE(done && reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0)
            << reader.readAllStandardError().toStdString();
        std::vector<Read> reads;
        for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject read = QJsonDocument::fromJson(line).object();
            reads.push_back({read[QStringLiteral("text")].toString(), read[QStringLiteral("start")].toInt(),
                             read[QStringLiteral("end")].toInt()});
        }
        return reads;
    }

    TApplication application;
    TForm form;
    TMemo* component; // the form owns it
    QtTextArea* memo;
};

TEST_F(TMemoScreenReaderTest, ACharacterIsAClusterAndAWordIsWhatCtrlRightMovesOver) {
    // A flag, accents as combining marks, a family of joined emoji. UTF-16 offsets: A 0, the flag 1-5, café
    // 6-11 (its accent at 10), the family 12-20, naïve 21-27 (its mark at 24), Z 28.
    const QString line = QStringLiteral("A\U0001F1E9\U0001F1EA cafe\u0301 "
                                        "\U0001F468\u200D\U0001F469\u200D\U0001F467 nai\u0308ve Z");
    const QByteArray bytes = line.toUtf8();
    component->SetText(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    struct Case {
        const char* query;
        QString text;
        int start;
        int end;
    };
    const Case cases[] = {
        {"char:1", QStringLiteral("\U0001F1E9\U0001F1EA"), 1, 5},
        {"char:3", QStringLiteral("\U0001F1E9\U0001F1EA"), 1, 5},
        {"char:9", QStringLiteral("e\u0301"), 9, 11},
        {"char:10", QStringLiteral("e\u0301"), 9, 11},
        {"char:15", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 12, 20},
        {"char:28", QStringLiteral("Z"), 28, 29},
        {"word:6", QStringLiteral("cafe\u0301"), 6, 11},
        {"word:10", QStringLiteral("cafe\u0301"), 6, 11},
        {"word:21", QStringLiteral("nai\u0308ve"), 21, 27},
        {"word:25", QStringLiteral("nai\u0308ve"), 21, 27},
        {"line:7", line, 0, 29},
    };
    QStringList queries;
    for (const Case& c : cases) {
        queries << QString::fromLatin1(c.query);
    }
    const std::vector<Read> reads = readOverAtspi(queries);
    ASSERT_EQ(reads.size(), std::size(cases));
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(cases[i].query);
        EXPECT_EQ(reads[i].text.toStdString(), cases[i].text.toStdString());
        EXPECT_EQ(reads[i].start, cases[i].start);
        EXPECT_EQ(reads[i].end, cases[i].end);
    }
}

} // namespace
