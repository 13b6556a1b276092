#include "ui/TFontDialog.h"

#include "ui/qt/FontCharsets.h"
#include "ui/qt/FontDialogNames.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int faceNameLength = 31; // what a font description can hold
constexpr int regularWeight = FontDialogRegularWeight;
constexpr int boldWeight = 700;
// A face's own style of this weight or more takes the place of a simulated bold.
constexpr int boldSlotWeight = 600;
constexpr double pixelsPerInch = 96;
constexpr double pointsPerInch = 72;
// Far beyond any useful size, and small enough that every pixel height stays a modest int.
constexpr double largestPoints = 1000;
// Only the sample sees it: OK is disabled while the size typed is not a number.
constexpr double fallbackPoints = 8;
constexpr std::array standardSizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr QSize sampleSize{170, 50};
// The lists' least sizes; each grows to show its widest entry and listRows rows in the system's font.
constexpr int faceListWidth = 180;
constexpr int styleListWidth = 130;
constexpr int sizeListWidth = 60;
constexpr int listHeight = 110;
constexpr int listRows = 6;
// What the lists keep when the screen is too small for them: so many rows, and their least widths.
constexpr int crampedListRows = 2;
constexpr QSize swatchSize{24, 12};

struct NamedColor {
    TColor color;
    const char* name;
};

constexpr std::array standardColors{
    NamedColor{clBlack, "Black"}, NamedColor{clMaroon, "Maroon"},   NamedColor{clGreen, "Green"},
    NamedColor{clOlive, "Olive"}, NamedColor{clNavy, "Navy"},       NamedColor{clPurple, "Purple"},
    NamedColor{clTeal, "Teal"},   NamedColor{clGray, "Gray"},       NamedColor{clSilver, "Silver"},
    NamedColor{clRed, "Red"},     NamedColor{clLime, "Lime"},       NamedColor{clYellow, "Yellow"},
    NamedColor{clBlue, "Blue"},   NamedColor{clFuchsia, "Fuchsia"}, NamedColor{clAqua, "Aqua"},
    NamedColor{clWhite, "White"},
};

constexpr std::array systemColors{
    NamedColor{clWindowText, "Window Text"},       NamedColor{clWindow, "Window"},
    NamedColor{clBtnFace, "Button Face"},          NamedColor{clBtnText, "Button Text"},
    NamedColor{clMenuText, "Menu Text"},           NamedColor{clHighlight, "Highlight"},
    NamedColor{clHighlightText, "Highlight Text"}, NamedColor{clScrollBar, "Scroll Bar"},
    NamedColor{clBackground, "Background"},        NamedColor{clWindowFrame, "Window Frame"},
};

// The name under which the colour list shows a colour that is not one of the standard sixteen.
QString extraColorName(TColor color) {
    const auto found = std::ranges::find(systemColors, color, &NamedColor::color);
    if (found != systemColors.end()) {
        return QString::fromLatin1(found->name);
    }
    return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u ? QStringLiteral("System Color")
                                                                            : QStringLiteral("Custom");
}

struct StyleEntry {
    QString name;
    int weight; // 100..900
    bool italic;
};

// The styles the system draws for any face: its own, or simulated from what it has.
const std::array<StyleEntry, 4>& simulatedStyles() {
    static const std::array<StyleEntry, 4> styles{
        StyleEntry{QStringLiteral("Regular"), regularWeight, false},
        StyleEntry{QStringLiteral("Italic"), regularWeight, true},
        StyleEntry{QStringLiteral("Bold"), boldWeight, false},
        StyleEntry{QStringLiteral("Bold Italic"), boldWeight, true},
    };
    return styles;
}

// A face's own styles, and the simulated ones for each of the usual four that it lacks; by weight, then
// upright before italic. An empty family (a face the system lacks) gets the usual four.
std::vector<StyleEntry> stylesOfFace(const QString& family) {
    std::vector<StyleEntry> styles;
    if (!family.isEmpty()) {
        for (const QString& style : QFontDatabase::styles(family)) {
            const int weight = QFontDatabase::weight(family, style);
            // Qt counts an oblique style as not italic; the user sees a slanted face either way.
            const bool italic =
                QFontDatabase::font(family, style, standardSizes.front()).style() != QFont::StyleNormal;
            styles.push_back({style, weight > 0 ? weight : regularWeight, italic});
        }
    }
    for (const StyleEntry& simulated : simulatedStyles()) {
        const bool bold = simulated.weight >= boldSlotWeight;
        const bool covered = std::ranges::any_of(styles, [&](const StyleEntry& own) {
            return own.italic == simulated.italic && (own.weight >= boldSlotWeight) == bold;
        });
        if (!covered) {
            styles.push_back(simulated);
        }
    }
    std::ranges::stable_sort(styles, [](const StyleEntry& a, const StyleEntry& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.italic < b.italic;
    });
    return styles;
}

// The entry nearest to a weight among those of the given slant; styles is never without one of each slant.
constexpr int slantMismatch = 1000; // farther than any two weights
const StyleEntry& nearestStyle(const std::vector<StyleEntry>& styles, int weight, bool italic) {
    const StyleEntry* best = &styles.front();
    int bestDistance = -1;
    for (const StyleEntry& entry : styles) {
        const int distance = std::abs(entry.weight - weight) + (entry.italic == italic ? 0 : slantMismatch);
        if (bestDistance < 0 || distance < bestDistance) {
            best = &entry;
            bestDistance = distance;
        }
    }
    return *best;
}

// Every family the system has, once: Qt tells one family from two foundries apart as "Name [foundry]".
QStringList systemFaces() {
    QStringList faces;
    QSet<QString> seen;
    for (QString family : QFontDatabase::families()) {
        const qsizetype bracket = family.indexOf(QLatin1String(" ["));
        if (bracket > 0 && family.endsWith(QLatin1Char(']'))) {
            family.truncate(bracket);
        }
        if (!seen.contains(family)) {
            seen.insert(family);
            faces.append(family);
        }
    }
    return faces;
}

// The character height in pixels, as a negative height, of a size in points.
int heightOfPoints(double points) {
    return -std::max(1, static_cast<int>(std::lround(points * pixelsPerInch / pointsPerInch)));
}

bool sameFace(const QString& a, const QString& b) {
    const QLocale locale = QLocale::system();
    return locale.toLower(a) == locale.toLower(b);
}

std::optional<double> parsePoints(const QString& text) {
    const std::string digits = text.trimmed().toStdString();
    double points = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), points);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        !(points > 0 && points <= largestPoints)) {
        return std::nullopt;
    }
    return points;
}

// The size a font description opens the dialog with: whole points where they give back the same height.
double pointsOfFont(const TFont& font) {
    const QFont qfont = toQFont(font);
    const int pixels = qfont.pixelSize();
    if (pixels <= 0) {
        return qfont.pointSizeF();
    }
    const double whole = std::round(pixels * pointsPerInch / pixelsPerInch);
    return heightOfPoints(whole) == -pixels ? whole : pixels * pointsPerInch / pixelsPerInch;
}

QString pointsText(double points) {
    return QString::number(points, 'g', 6);
}

struct FontChoice {
    QString face;
    double points = 0;
    int weight = regularWeight; // 100..900
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::optional<TFontCharset> script; // none when the face lists no script
    TColor color = clBlack;             // as an RGB value
    bool colorMark = false;
    bool scriptMark = false;
};

// The choice as the shared rule takes it: the size as a character height in pixels.
TFontChoice sharedChoice(const FontChoice& choice) {
    return {.Face = choice.face.toStdString(),
            .Height = heightOfPoints(choice.points),
            .Weight = choice.weight,
            .Italic = choice.italic,
            .Underline = choice.underline,
            .StrikeOut = choice.strikeOut,
            .HasScript = choice.script.has_value(),
            .Charset = choice.script.value_or(DEFAULT_CHARSET),
            .Color = choice.color,
            .ColorChosen = choice.colorMark,
            .ScriptChosen = choice.scriptMark};
}

QIcon swatch(TColor color) {
    QPixmap pixmap(swatchSize);
    pixmap.fill(toQColor(color));
    return QIcon(pixmap);
}

// The dialog window: edit fields over lists for face, style and size, the effects, the sample and the script.
// Each edit and its list follow each other; the text in the edit is the choice.
class FontDialogWindow : public QDialog {
public:
    explicit FontDialogWindow(const TFont& font) {
        setObjectName(QLatin1String(FontDialogNames::window));
        setWindowTitle(QStringLiteral("Font"));
        build();
        showFont(font);
    }

    FontChoice choice() const {
        FontChoice result;
        result.face = m_faceEdit->text().trimmed();
        result.points = parsePoints(m_sizeEdit->text()).value_or(fallbackPoints);
        const auto [weight, italic] = chosenStyle();
        result.weight = weight;
        result.italic = italic;
        result.underline = m_underlineCheck->isChecked();
        result.strikeOut = m_strikeOutCheck->isChecked();
        if (m_scriptList->currentIndex() >= 0) {
            result.script = static_cast<TFontCharset>(m_scriptList->currentData().toInt());
        }
        result.color = fromQColor(toQColor(currentColor()));
        result.colorMark = m_colorMark;
        result.scriptMark = m_scriptMark;
        return result;
    }

    // The monitor the dialog opens on: its lists are sized for it now, and it is placed there once its size
    // is final, as it shows.
    void placeOn(QScreen* monitor) {
        m_monitor = monitor;
        setScreen(monitor);
        // The system window, so that its frame is known where the window system tells it before mapping.
        winId();
        fitLists(monitor->availableGeometry().size());
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (m_monitor != nullptr && !event->spontaneous()) {
            move(toQPoint(
                dialogPosition(fromQRect(m_monitor->geometry()), fromQSize(frameGeometry().size()))));
        }
    }

private:
    void build() {
        m_faceEdit = namedChild<QLineEdit>(FontDialogNames::faceEdit);
        m_faceEdit->setMaxLength(faceNameLength);
        m_faceList = namedChild<QListWidget>(FontDialogNames::faceList);
        m_faceList->addItems(systemFaces());
        m_styleEdit = namedChild<QLineEdit>(FontDialogNames::styleEdit);
        m_styleList = namedChild<QListWidget>(FontDialogNames::styleList);
        m_sizeEdit = namedChild<QLineEdit>(FontDialogNames::sizeEdit);
        m_sizeList = namedChild<QListWidget>(FontDialogNames::sizeList);
        m_strikeOutCheck = namedChild<QCheckBox>(FontDialogNames::strikeOutCheck);
        m_strikeOutCheck->setText(QStringLiteral("Stri&keout"));
        m_underlineCheck = namedChild<QCheckBox>(FontDialogNames::underlineCheck);
        m_underlineCheck->setText(QStringLiteral("&Underline"));
        m_colorList = namedChild<QComboBox>(FontDialogNames::colorList);
        m_colorList->setIconSize(swatchSize);
        m_scriptList = namedChild<QComboBox>(FontDialogNames::scriptList);
        m_sample = namedChild<QLabel>(FontDialogNames::sample);
        m_sample->setAlignment(Qt::AlignCenter);
        // A fixed box, so that a large sample size does not grow the dialog.
        m_sample->setFixedSize(sampleSize);
        m_okButton = namedChild<QPushButton>(FontDialogNames::okButton);
        m_okButton->setText(QStringLiteral("OK"));
        m_okButton->setDefault(true);
        auto* cancelButton = namedChild<QPushButton>(FontDialogNames::cancelButton);
        cancelButton->setText(QStringLiteral("Cancel"));

        auto* columns = new QGridLayout;
        addColumn(columns, 0, QStringLiteral("&Font:"), m_faceEdit, m_faceList, faceListWidth);
        addColumn(columns, 1, QStringLiteral("Font st&yle:"), m_styleEdit, m_styleList, styleListWidth);
        addColumn(columns, 2, QStringLiteral("&Size:"), m_sizeEdit, m_sizeList, sizeListWidth);

        auto* effects = new QGroupBox(QStringLiteral("Effects"));
        auto* effectsLayout = new QVBoxLayout(effects);
        effectsLayout->addWidget(m_strikeOutCheck);
        effectsLayout->addWidget(m_underlineCheck);
        effectsLayout->addWidget(buddyLabel(QStringLiteral("&Color:"), m_colorList));
        effectsLayout->addWidget(m_colorList);

        auto* sampleBox = new QGroupBox(QStringLiteral("Sample"));
        auto* sampleLayout = new QVBoxLayout(sampleBox);
        sampleLayout->addWidget(m_sample);
        auto* scriptColumn = new QVBoxLayout;
        scriptColumn->addWidget(sampleBox);
        scriptColumn->addWidget(buddyLabel(QStringLiteral("Sc&ript:"), m_scriptList));
        scriptColumn->addWidget(m_scriptList);

        auto* lower = new QHBoxLayout;
        lower->addWidget(effects);
        lower->addLayout(scriptColumn);

        auto* buttons = new QVBoxLayout;
        buttons->addWidget(m_okButton);
        buttons->addWidget(cancelButton);
        buttons->addStretch();

        auto* body = new QVBoxLayout;
        body->addLayout(columns);
        body->addLayout(lower);
        auto* top = new QHBoxLayout(this);
        top->addLayout(body);
        top->addLayout(buttons);
        // Sized by its contents, once; the user does not resize it.
        top->setSizeConstraint(QLayout::SetFixedSize);

        pair(m_faceEdit, m_faceList, [this] { faceChanged(); });
        pair(m_styleEdit, m_styleList, [this] { updateSample(); });
        pair(m_sizeEdit, m_sizeList, [this] {
            updateSample();
            updateOk();
        });
        connect(m_faceEdit, &QLineEdit::textChanged, this, [this] { updateOk(); });
        connect(m_strikeOutCheck, &QCheckBox::toggled, this, [this] { updateSample(); });
        connect(m_underlineCheck, &QCheckBox::toggled, this, [this] { updateSample(); });
        // A choice completed in the list, by mouse or keys, even of the entry already shown; never our own
        // setup.
        connect(m_colorList, &QComboBox::activated, this, [this] { m_colorMark = true; });
        connect(m_scriptList, &QComboBox::activated, this, [this] { m_scriptMark = true; });
        connect(m_colorList, &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
        connect(m_scriptList, &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
        connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Each list as wide as its widest possible entry and high enough for listRows rows, never below its least
    // size; where the dialog would then outgrow the screen, the lists give back the excess, the face list
    // first, down to their least widths and crampedListRows rows.
    void fitLists(const QSize& screen) {
        struct Column {
            QLineEdit* edit;
            QListWidget* list;
            int least;
            QStringList entries;
        };
        QStringList styleNames;
        for (const StyleEntry& simulated : simulatedStyles()) {
            styleNames << simulated.name;
        }
        for (int row = 0; row < m_faceList->count(); ++row) {
            styleNames << QFontDatabase::styles(m_faceList->item(row)->text());
        }
        QStringList sizeNames;
        for (int size : standardSizes) {
            sizeNames << QString::number(size);
        }
        for (int row = 0; row < m_sizeList->count(); ++row) {
            sizeNames << m_sizeList->item(row)->text();
        }
        std::array<Column, 3> columns{{
            {m_faceEdit, m_faceList, faceListWidth, {}},
            {m_styleEdit, m_styleList, styleListWidth, styleNames},
            {m_sizeEdit, m_sizeList, sizeListWidth, sizeNames},
        }};
        for (int row = 0; row < m_faceList->count(); ++row) {
            columns[0].entries << m_faceList->item(row)->text();
        }

        const QFontMetrics metrics(m_faceList->font());
        const int frame = 2 * m_faceList->frameWidth();
        // An entry's text sits between the margins the list's items keep, beside the vertical scroll bar.
        const int textMargins =
            2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_faceList) + 1);
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_faceList);
        const int rowHeight = std::max(metrics.height(), m_faceList->sizeHintForRow(0));
        std::array<int, 3> widths{};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            int widest = 0;
            for (const QString& entry : columns[i].entries) {
                widest = std::max(widest, metrics.horizontalAdvance(entry));
            }
            widths[i] = std::max(columns[i].least, widest + textMargins + scrollBar + frame);
        }
        int height = std::max(listHeight, listRows * rowHeight + frame);
        const auto apply = [&] {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                columns[i].edit->setFixedWidth(widths[i]);
                columns[i].list->setFixedSize(widths[i], height);
            }
            layout()->activate();
        };
        apply();

        const QMargins outside = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        const QSize room = screen.shrunkBy(outside);
        int excessWidth = sizeHint().width() - room.width();
        for (std::size_t i = 0; i < columns.size() && excessWidth > 0; ++i) {
            const int given = std::min(excessWidth, widths[i] - columns[i].least);
            widths[i] -= given;
            excessWidth -= given;
        }
        const int excessHeight = sizeHint().height() - room.height();
        if (excessHeight > 0) {
            height = std::max(crampedListRows * rowHeight + frame, height - excessHeight);
        }
        apply();
    }

    template <class Widget> Widget* namedChild(const char* name) {
        auto* widget = new Widget(this);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    QLabel* buddyLabel(const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    }

    void addColumn(QGridLayout* grid, int column, const QString& title, QLineEdit* edit, QListWidget* list,
                   int width) {
        edit->setFixedWidth(width);
        list->setFixedSize(width, listHeight);
        grid->addWidget(buddyLabel(title, edit), 0, column);
        grid->addWidget(edit, 1, column);
        grid->addWidget(list, 2, column);
    }

    // The user's pick in the list fills the edit; the user's typing selects the list's entry of that text.
    template <class Changed> void pair(QLineEdit* edit, QListWidget* list, Changed changed) {
        connect(list, &QListWidget::currentItemChanged, this, [this, edit, changed](QListWidgetItem* item) {
            if (m_syncing || item == nullptr) {
                return;
            }
            edit->setText(item->text());
            changed();
        });
        connect(edit, &QLineEdit::textEdited, this, [this, list, changed](const QString& text) {
            select(list, text);
            changed();
        });
    }

    void select(QListWidget* list, const QString& text) {
        m_syncing = true;
        const QList<QListWidgetItem*> found = list->findItems(text.trimmed(), Qt::MatchFixedString);
        if (found.isEmpty()) {
            list->setCurrentItem(nullptr);
            list->clearSelection();
        } else {
            list->setCurrentItem(found.front());
            list->scrollToItem(found.front());
        }
        m_syncing = false;
    }

    void showFont(const TFont& font) {
        m_faceEdit->setText(QString::fromStdString(font.Name));
        select(m_faceList, m_faceEdit->text());
        m_sizeEdit->setText(pointsText(pointsOfFont(font)));
        m_underlineCheck->setChecked(font.Style.contains(TFontStyle::fsUnderline));
        m_strikeOutCheck->setChecked(font.Style.contains(TFontStyle::fsStrikeOut));
        for (const NamedColor& named : standardColors) {
            m_colorList->addItem(swatch(named.color), QString::fromLatin1(named.name), named.color);
        }
        int colorIndex = m_colorList->findData(font.Color);
        if (colorIndex < 0) {
            m_colorList->addItem(swatch(font.Color), extraColorName(font.Color), font.Color);
            colorIndex = m_colorList->count() - 1;
        }
        m_colorList->setCurrentIndex(colorIndex);
        const bool bold = font.Style.contains(TFontStyle::fsBold);
        refill(bold ? boldWeight : regularWeight, font.Style.contains(TFontStyle::fsItalic), font.Charset);
    }

    // The family the face edit names among the system's faces, in the system's spelling; empty for none.
    QString knownFace() const {
        const QListWidgetItem* item = m_faceList->currentItem();
        return item != nullptr && sameFace(item->text(), m_faceEdit->text().trimmed()) ? item->text()
                                                                                       : QString();
    }

    // The face that draws the choice: the known face, or what the system puts in place of an unknown one.
    QString drawnFace() const {
        const QString known = knownFace();
        return known.isEmpty() ? QFontInfo(QFont(m_faceEdit->text().trimmed())).family() : known;
    }

    std::pair<int, bool> chosenStyle() const {
        const QString text = m_styleEdit->text().trimmed();
        const auto found = std::ranges::find_if(m_styles, [&](const StyleEntry& entry) {
            return entry.name.compare(text, Qt::CaseInsensitive) == 0;
        });
        if (found != m_styles.end()) {
            return {found->weight, found->italic};
        }
        // A style typed that the face does not list: read it as the usual words say.
        const bool bold = text.contains(QLatin1String("bold"), Qt::CaseInsensitive);
        const bool italic = text.contains(QLatin1String("italic"), Qt::CaseInsensitive) ||
                            text.contains(QLatin1String("oblique"), Qt::CaseInsensitive);
        return {bold ? boldWeight : regularWeight, italic};
    }

    TColor currentColor() const { return static_cast<TColor>(m_colorList->currentData().toInt()); }

    void faceChanged() {
        const auto [weight, italic] = chosenStyle();
        const int script = m_scriptList->currentIndex() >= 0 ? m_scriptList->currentData().toInt() : -1;
        refill(weight, italic, script);
    }

    // Fills the style, size and script lists for the face in the edit, keeping what was chosen where the face
    // offers it and taking the nearest entry otherwise.
    void refill(int weight, bool italic, int charset) {
        const QString known = knownFace();
        m_styles = stylesOfFace(known);
        m_styleList->clear();
        for (const StyleEntry& entry : m_styles) {
            m_styleList->addItem(entry.name);
        }
        if (m_styleList->findItems(m_styleEdit->text().trimmed(), Qt::MatchFixedString).isEmpty()) {
            m_styleEdit->setText(nearestStyle(m_styles, weight, italic).name);
        }
        select(m_styleList, m_styleEdit->text());

        m_sizeList->clear();
        // A scalable face (and one the system lacks) offers the usual sizes; a bitmap face its own.
        QList<int> sizes = known.isEmpty() || QFontDatabase::isSmoothlyScalable(known)
                               ? QList<int>()
                               : QFontDatabase::pointSizes(known);
        if (sizes.isEmpty()) {
            sizes = QList<int>(standardSizes.begin(), standardSizes.end());
        }
        for (int size : sizes) {
            m_sizeList->addItem(QString::number(size));
        }
        select(m_sizeList, m_sizeEdit->text());

        m_scriptList->blockSignals(true);
        m_scriptList->clear();
        for (TFontCharset script : charsetsOfFace(drawnFace())) {
            m_scriptList->addItem(scriptName(script), static_cast<int>(script));
        }
        m_scriptList->setCurrentIndex(std::max(0, m_scriptList->findData(charset)));
        m_scriptList->blockSignals(false);
        updateSample();
        updateOk();
    }

    void updateSample() {
        const FontChoice chosen = choice();
        QFont font(drawnFace());
        font.setPixelSize(-heightOfPoints(chosen.points));
        font.setWeight(static_cast<QFont::Weight>(chosen.weight));
        font.setItalic(chosen.italic);
        font.setUnderline(chosen.underline);
        font.setStrikeOut(chosen.strikeOut);
        m_sample->setFont(font);
        QPalette palette = m_sample->palette();
        palette.setColor(QPalette::WindowText, toQColor(currentColor()));
        m_sample->setPalette(palette);
        const QFontDatabase::WritingSystem system =
            chosen.script ? writingSystemOf(*chosen.script) : QFontDatabase::Any;
        m_sample->setText(system == QFontDatabase::Any || system == QFontDatabase::Latin
                              ? QStringLiteral("AaBbYyZz")
                              : QFontDatabase::writingSystemSample(system));
    }

    void updateOk() {
        m_okButton->setEnabled(!m_faceEdit->text().trimmed().isEmpty() && parsePoints(m_sizeEdit->text()));
    }

    QLineEdit* m_faceEdit = nullptr;
    QListWidget* m_faceList = nullptr;
    QLineEdit* m_styleEdit = nullptr;
    QListWidget* m_styleList = nullptr;
    QLineEdit* m_sizeEdit = nullptr;
    QListWidget* m_sizeList = nullptr;
    QCheckBox* m_strikeOutCheck = nullptr;
    QCheckBox* m_underlineCheck = nullptr;
    QComboBox* m_colorList = nullptr;
    QComboBox* m_scriptList = nullptr;
    QLabel* m_sample = nullptr;
    QPushButton* m_okButton = nullptr;
    std::vector<StyleEntry> m_styles;
    QPointer<QScreen> m_monitor;
    bool m_colorMark = false;
    bool m_scriptMark = false;
    bool m_syncing = false; // while we select list entries ourselves
};

} // namespace

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const QPointer<QWidget> active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return false;
    }
    const QString openingFace = QString::fromStdString(Font.Name);
    FontDialogWindow window(Font);
    window.setWindowModality(Qt::ApplicationModal);
    window.placeOn(screen);
    if (active && active->windowHandle()) {
        // Kept above the window it was opened from, without that window owning (and so deleting) it.
        window.winId();
        window.windowHandle()->setTransientParent(active->windowHandle());
    }
    const bool accepted = window.exec() == QDialog::Accepted;
    if (accepted) {
        const FontChoice choice = window.choice();
        ApplyFontChoice(Font, sharedChoice(choice), sameFace(choice.face, openingFace));
    }
    if (active) {
        active->activateWindow();
    }
    return accepted;
}
