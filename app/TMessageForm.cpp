// The built message box: font measures, layout, keys and the clipboard copy.
#include "app/TMessageForm.h"

#include "app/TApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// The text is measured and drawn with the same flags, so that the label
// shows exactly the lines the layout was computed for.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

// Side of the square icon in pixels; when a box has an icon, its text block is also at least this
// tall.
constexpr int kIconSize = 32;

// Name becomes the button's object name, which ChooseDefaultAndCancel searches by; Result is what
// done() ends the box with; the '&' in Caption marks the access key HandleKey looks for.
struct TButtonKind {
    TMsgDlgBtn Button;
    const char* Caption;
    const char* Name;
    TModalResult Result;
};

// The order in which buttons stand on a box.
constexpr std::array<TButtonKind, 4> kButtonKinds = {{
    {mbYes, "&Yes", "Yes", mrYes},
    {mbNo, "&No", "No", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
}};

// A caption's width is measured the first time a box shows that button and
// kept for the rest of the run.
int CaptionWidth(int kind, const QFontMetrics& metrics)
{
    // Indexed by position in kButtonKinds; -1 means not yet measured.
    static std::array<int, 4> widths = {-1, -1, -1, -1};
    int& width = widths.at(static_cast<std::size_t>(kind));
    if (width < 0) {
        const QString caption = QString::fromLatin1(kButtonKinds.at(static_cast<std::size_t>(kind)).Caption);
        width = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
    }
    return width;
}

// Line breaks arrive as CR LF from the client layer; the text engine wants
// a single line feed.
QString DisplayText(const QString& text)
{
    QString result = text;
    // CR LF must go first: replacing lone CRs first would turn each CR LF into two line feeds and
    // add an empty line.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// The kinds of button a box shows, in the order they stand.
std::vector<int> ButtonKinds(TMsgDlgButtons Buttons)
{
    // Kinds follow kButtonKinds, not the order of the set: {mbOK, mbYes} gives {0, 2}, so Yes
    // stands left of OK. An empty set gives no buttons.
    std::vector<int> kinds;
    for (int k = 0; k < static_cast<int>(kButtonKinds.size()); ++k)
        if (Buttons.Contains(kButtonKinds.at(static_cast<std::size_t>(k)).Button))
            kinds.push_back(k);
    return kinds;
}

// SP_CustomBase for a kind without an icon.
QStyle::StandardPixmap IconKind(TMsgDlgType DlgType)
{
    if (DlgType == mtInformation)
        return QStyle::SP_MessageBoxInformation;
    if (DlgType == mtConfirmation)
        return QStyle::SP_MessageBoxQuestion;
    return QStyle::SP_CustomBase;
}

// The active window's screen, else the primary one; this can still be null, which the constructor
// allows for.
QScreen* BoxScreen()
{
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = active->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

// The message text: drawn with the flags it was measured with, never elided
// or re-wrapped by a layout of its own.
class TMessageLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // QLabel's own painting is bypassed, so the lines drawn are the ones boundingRect counted in
    // Measure.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(rect(), kTextFlags, DisplayText(text()));
    }
};

} // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // Adding |c| before dividing by 2|c| rounds halves away from zero: a = 1, b = 5, c = 2 gives
    // (10 + 2) / 4 = 3 for 2.5; 14 * 15 / 8 = 26.25 gives (420 + 8) / 16 = 26.
    const std::int64_t magnitude = (2 * std::llabs(product) + std::llabs(c)) / (2 * std::llabs(static_cast<std::int64_t>(c)));
    if (magnitude > std::numeric_limits<int>::max())
        return -1; // does not fit, as the window system answers too
    // The magnitude has no sign, so the sign comes from the product and c: MulDiv(-1, 5, 2) is -3.
    const bool negative = (product < 0) != (c < 0);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString TMessageForm::CaptionFor(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    // mtCustom, and any value not listed, takes the application's title.
    return ApplicationTitle();
}

TMessageForm::TMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint),
      FMessage(Msg)
{
    setObjectName(QStringLiteral("MessageForm"));
    setFont(QApplication::font("QMessageBox"));
    setWindowTitle(CaptionFor(DlgType));
    setWindowModality(Qt::ApplicationModal);

    // With no screen at all, the text wraps at 400 pixels and the box keeps Qt's own placement.
    QScreen* screen = BoxScreen();
    const std::vector<int> kinds = ButtonKinds(Buttons);
    const bool hasIcon = IconKind(DlgType) != QStyle::SP_CustomBase;
    // The text wraps at half the screen's width.
    Measure(QFontMetrics(font()), (screen ? screen->geometry().width() : 800) / 2, hasIcon, kinds);

    // The widgets are made in the order the focus chain follows.
    if (hasIcon)
        BuildIcon(DlgType);
    // The builders read the rects Measure stored, so Measure must run first;
    // ChooseDefaultAndCancel needs FButtons filled.
    BuildText();
    BuildButtons(kinds);
    ChooseDefaultAndCancel();
    setFixedSize(FLayout.ClientSize);
    if (screen)
        PlaceOnScreen(screen);
}

void TMessageForm::Measure(const QFontMetrics& metrics, int wrapWidth, bool hasIcon, const std::vector<int>& kinds)
{
    TMessageLayout& L = FLayout;

    // The font's measures, and every size derived from them.
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer division truncates: an alphabet 364 pixels wide gives CharWidth 7.
    L.CharWidth = metrics.horizontalAdvance(alphabet) / 52;
    L.CharHeight = metrics.height();
    // With CharWidth 7 and CharHeight 16: margins 14 and 16, spacings 18 and 20, buttons 88 by 28,
    // 7 apart.
    L.HorzMargin = MulDiv(8, L.CharWidth, 4);
    L.VertMargin = MulDiv(8, L.CharHeight, 8);
    L.HorzSpacing = MulDiv(10, L.CharWidth, 4);
    L.VertSpacing = MulDiv(10, L.CharHeight, 8);
    L.ButtonHeight = MulDiv(14, L.CharHeight, 8);
    L.ButtonSpacing = MulDiv(4, L.CharWidth, 4);
    L.ButtonWidth = MulDiv(50, L.CharWidth, 4);
    // Every button takes one width: the wider of the base width and any shown caption plus 8
    // pixels.
    for (int k : kinds)
        L.ButtonWidth = std::max(L.ButtonWidth, CaptionWidth(k, metrics) + 8);

    // A zero-height rect at wrapWidth makes the text wrap there and grow downwards as far as it
    // needs.
    L.TextSize = metrics.boundingRect(QRect(0, 0, wrapWidth, 0), kTextFlags, DisplayText(FMessage)).size();

    int textBlockWidth = L.TextSize.width();
    int textBlockHeight = L.TextSize.height();
    if (hasIcon) {
        textBlockWidth += kIconSize + L.HorzSpacing;
        textBlockHeight = std::max(textBlockHeight, kIconSize);
    }
    const int n = static_cast<int>(kinds.size());
    // Two 88-pixel buttons 7 apart make a row 183 wide; no buttons make 0.
    const int rowWidth = n > 0 ? n * L.ButtonWidth + (n - 1) * L.ButtonSpacing : 0;
    L.ClientSize = QSize(std::max(textBlockWidth, rowWidth) + 2 * L.HorzMargin,
                         textBlockHeight + L.ButtonHeight + L.VertSpacing + 2 * L.VertMargin);

    int textLeft = L.HorzMargin;
    if (hasIcon) {
        L.IconRect = QRect(L.HorzMargin, L.VertMargin, kIconSize, kIconSize);
        textLeft += kIconSize + L.HorzSpacing;
    }
    L.TextRect = QRect(QPoint(textLeft, L.VertMargin), L.TextSize);

    // The buttons, centred under the text.
    int left = (L.ClientSize.width() - rowWidth) / 2;
    // Buttons start one VertSpacing below the taller of text and icon.
    const int top = textBlockHeight + L.VertMargin + L.VertSpacing;
    for (int i = 0; i < n; ++i) {
        // Measure runs once per form, so ButtonRects starts empty and ends in step with kinds.
        L.ButtonRects.emplace_back(left, top, L.ButtonWidth, L.ButtonHeight);
        left += L.ButtonWidth + L.ButtonSpacing;
    }
}

void TMessageForm::BuildIcon(TMsgDlgType DlgType)
{
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    const QIcon pixmapSource = style()->standardIcon(IconKind(DlgType), nullptr, this);
    // Drawn at the device pixel ratio so the 32-pixel icon stays sharp on scaled screens.
    image->setPixmap(pixmapSource.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    image->setGeometry(FLayout.IconRect);
}

void TMessageForm::BuildText()
{
    auto* label = new TMessageLabel(FMessage, this);
    label->setObjectName(QStringLiteral("Message"));
    // Plain text, so a message that looks like markup shows literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setGeometry(FLayout.TextRect);
}

void TMessageForm::BuildButtons(const std::vector<int>& kinds)
{
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const TButtonKind& kind = kButtonKinds.at(static_cast<std::size_t>(kinds[i]));
        auto* button = new QPushButton(QString::fromLatin1(kind.Caption), this);
        button->setObjectName(QString::fromLatin1(kind.Name));
        // An auto-default button becomes the default while it has focus.
        button->setAutoDefault(true);
        button->setGeometry(FLayout.ButtonRects.at(i));
        const TModalResult result = kind.Result;
        // The lambda keeps its own copy of the result; done() closes the box and exec() returns
        // that value.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        // Buttons hold the focus, so their key presses are routed to HandleKey before the button
        // handles them itself.
        button->installEventFilter(this);
        FButtons.push_back(button);
    }
}

void TMessageForm::ChooseDefaultAndCancel()
{
    // Default: OK, else Yes. Cancel: Cancel, else No, else OK.
    auto find = [this](const char* name) -> QPushButton* {
        for (QPushButton* b : FButtons)
            if (b->objectName() == QLatin1String(name))
                return b;
        return nullptr;
    };
    FDefaultButton = find("OK");
    if (!FDefaultButton)
        FDefaultButton = find("Yes");
    FCancelButton = find("Cancel");
    if (!FCancelButton)
        FCancelButton = find("No");
    if (!FCancelButton)
        FCancelButton = find("OK");
    if (FDefaultButton) {
        FDefaultButton->setDefault(true);
        // Focus on the default makes Enter and Space act on it; Yes/No/Cancel gets default Yes and
        // cancel Cancel, and a lone OK is both.
        FDefaultButton->setFocus(Qt::OtherFocusReason);
    }
}

void TMessageForm::PlaceOnScreen(QScreen* screen)
{
    // Centred on the screen's work area, frame included: the window is
    // created now so that the window system can tell the frame's size.
    create();
    QMargins frame;
    if (QWindow* handle = windowHandle())
        frame = handle->frameMargins();
    const QSize outer = FLayout.ClientSize.grownBy(frame);
    const QRect work = screen->availableGeometry();
    const QRect desktop = screen->virtualGeometry();
    // The max keeps the top-left corner on the desktop when the box is larger than the work area;
    // a 400 by 200 box on a 1920 by 1040 work area at the origin lands at (760, 420).
    const int x = std::max(work.left() + (work.width() - outer.width()) / 2, desktop.left());
    const int y = std::max(work.top() + (work.height() - outer.height()) / 2, desktop.top());
    move(x, y);
}

TMessageForm::~TMessageForm() = default;

void TMessageForm::reject()
{
    // The close box ends with mrCancel even when no Cancel button is shown; Esc never reaches here
    // because HandleKey consumes it.
    done(mrCancel);
}

QString TMessageForm::ClipboardText() const
{
    // 27 dashes per divider, lines ended by CR LF; "&Yes" is listed as "Yes", each caption
    // followed by three spaces.
    const QString divider = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");
    QString buttons;
    for (const QPushButton* b : FButtons)
        buttons += b->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
    return divider + windowTitle() + QStringLiteral("\r\n") + divider + FMessage + QStringLiteral("\r\n") + divider
           + buttons + QStringLiteral("\r\n") + divider;
}

void TMessageForm::CopyToClipboard()
{
    QApplication::beep();
    QGuiApplication::clipboard()->setText(ClipboardText());
}

bool TMessageForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses HandleKey consumes stop here; everything else goes on to the button.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

bool TMessageForm::HandleKey(QKeyEvent* event)
{
    // The keypad flag is dropped so keypad Enter and arrows act like the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) {
            if (auto* focused = qobject_cast<QPushButton*>(focusWidget()))
                focused->click();
            else if (FDefaultButton)
                FDefaultButton->click();
            return true;
        }
        // Enter with a modifier is left to the base class.
        return false;
    case Qt::Key_Escape:
        // A box without a cancel button stays open.
        if (FCancelButton)
            FCancelButton->click();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Labels take no focus, so these steps move among the buttons.
        focusNextPrevChild(true);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return true;
    case Qt::Key_C:
        // Only Ctrl+C copies; a plain C falls through to the access-key search.
        if (mods == Qt::ControlModifier) {
            CopyToClipboard();
            return true;
        }
        break;
    default:
        break;
    }

    // An access key presses its button, typed alone or with Alt.
    if ((mods & ~(Qt::AltModifier | Qt::ShiftModifier)) == 0 && key >= Qt::Key_A && key <= Qt::Key_Z) {
        for (QPushButton* b : FButtons) {
            const QString caption = b->text();
            const qsizetype amp = caption.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < caption.size()
                && caption.at(amp + 1).toUpper().unicode() == static_cast<char16_t>(key)) {
                b->click();
                return true;
            }
        }
    }
    // Tab, Space and the rest go to the default handling.
    return false;
}
