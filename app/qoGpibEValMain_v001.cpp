#include "qoGpibEValMain_v001.h"

#include "form_layout.h"

#include "QoEditExtendedA.h"
#include "QoEditInt64_v002.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The designed client area and the page control that fills it (one pixel
// wider and taller than the client area, as designed).
constexpr int kClientWidth = 491;
constexpr int kClientHeight = 420;
constexpr int kPageControlExtraWidth = 2;
constexpr int kPageControlExtraHeight = 1;
// Designed widths of the send page's two text boxes.
constexpr int kMemo2Width = 427;
constexpr int kMemo3Width = 427;

// The eight captions must fit the designed width side by side; the toolkit's
// own tab padding is wider than the layout was designed for and would push the
// last tab behind scroll arrows.
class CompactTabStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        constexpr int kTabTextPadding = 12;
        if (metric == PM_TabBarTabHSpace)
            return kTabTextPadding;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QWidget *NewPage(QTabWidget *tabs, const char *name, const QString &caption) {
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto *content = new QWidget(page);
    content->setObjectName(page->objectName() + QStringLiteral("_Content"));
    // Pages are button-face like the window, not the style's lighter pane.
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::Button);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    tabs->addTab(page, caption);
    return page;
}
} // namespace

TForm1::TForm1(const TQoGPIBlink &driver, TQoMessageBoxes &boxes,
               vorlo::platform::TickCounter tickCount, QWidget *parent, TPageBuild build)
    : QWidget(parent), drv_(driver), boxes_(boxes), tickCount_(std::move(tickCount)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vorlo"));
    // Tahoma where it exists; otherwise a proportional Japanese gothic, whose
    // Latin and kana widths come close to what the layout was designed with.
    // Naming a family the system lacks would send every caption through the
    // font fallback search, a good part of the start-up time.
    QFont font;
    const QString designed = QStringLiteral("Tahoma");
    const QString japanese = QStringLiteral("IPAPGothic");
    // Only an installed Tahoma counts: the font configuration's stand-in for
    // the name (which asking by name would also accept) has other widths.
    const bool installed = QFontDatabase::families().contains(designed, Qt::CaseInsensitive);
    font.setFamilies(installed ? QStringList{designed, japanese} : QStringList{japanese});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(kClientWidth, kClientHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *tabStyle = new CompactTabStyle;
    tabStyle->setParent(PageControl1);
    PageControl1->tabBar()->setStyle(tabStyle);
    // A click on a tab takes the focus to the page control, as the classic
    // page control does; a field the operator was in is left (and confirms).
    PageControl1->tabBar()->setFocusPolicy(Qt::StrongFocus);
    PageControl1->tabBar()->installEventFilter(this);
    PageControl1->installEventFilter(this);
    PageControl1->setGeometry(0, 0, kClientWidth + kPageControlExtraWidth,
                              kClientHeight + kPageControlExtraHeight);
    TabSht_MCHP = NewPage(PageControl1, "TabSht_MCHP", QStringLiteral("MCHP"));
    TabSht_EEROM = NewPage(PageControl1, "TabSht_EEROM", QStringLiteral("EEPROM"));
    TabSheet5 = NewPage(PageControl1, "TabSheet5", QStringLiteral("GOUT GINP"));
    TabSht_OPC = NewPage(PageControl1, "TabSht_OPC", QStringLiteral("OPC"));
    TabSht_SBR = NewPage(PageControl1, "TabSht_SBR", QStringLiteral("SBR"));
    TabSht_LOG = NewPage(PageControl1, "TabSht_LOG", QStringLiteral("RX LOG"));
    TabSheet8 = NewPage(PageControl1, "TabSheet8", QStringLiteral("COMMAND"));
    TabSht_ADC = NewPage(PageControl1, "TabSht_ADC", QStringLiteral("ADC"));

    // The first page is the one the window opens on.
    BuildPageMCHP();
    vorlo::ui::FitLabelsBeforeNeighbours(PageContent(TabSht_MCHP));
    ConnectPageMCHP();
    // The tab widget signals every change of the current page, also one made
    // by the program; SetActivePage blocks it, so this sees the operator only.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { PageControl1Change(PageControl1); });

    if (build == TPageBuild::AllNow) {
        BuildRemainingPages();
    } else {
        // The first page as FormCreate leaves it, until the rest is built.
        QoEditInt641->setText(QString());
        // Every event passes here first while pages are missing, so no
        // operator action can reach a page that is not there yet.
        qApp->installEventFilter(this);
    }
}

void TForm1::BuildRemainingPages() {
    if (pagesBuilt_)
        return;
    pagesBuilt_ = true;
    qApp->removeEventFilter(this);

    BuildPageEEPROM();
    BuildPageGoutGinp();
    BuildPageOPC();
    BuildPageSBR();
    BuildPageLog();
    BuildPageCommand();
    BuildPageADC();
    for (QWidget *page :
         {TabSht_EEROM, TabSheet5, TabSht_OPC, TabSht_SBR, TabSht_LOG, TabSheet8, TabSht_ADC})
        vorlo::ui::FitLabelsBeforeNeighbours(PageContent(page));

    ConnectPageEEPROM();
    ConnectPageCommand();
    ConnectPageGoutGinp();
    ConnectPageOPC();
    ConnectPageSBR();
    ConnectAddressSharing();
    // The window may have been resized before the send page existed.
    FollowClientWidth();

    FormCreate(this);
}

void TForm1::FormCreate(QObject *) {
    QoEditInt643->SetfQoInt64(22);
    QoEditInt644->SetfQoInt64(16);
    QoEditInt6411->SetfQoInt64(18);
    QoEditInt6426->SetfQoInt64(22);
    QoEditInt6432->SetfQoInt64(22);
    QoEditInt6437->SetfQoInt64(5);
    acceptedTimeout_ = QoEditInt6437->QoInt64();

    CBox_1->setChecked(true);
    CBox_16->setChecked(true);

    Memo1->clear();
    for (const char *command : {"*CLS", "*RST", "*OPC?"})
        Memo1->appendPlainText(QString::fromLatin1(command));

    Memo2->clear();
    Memo3->clear();

    constexpr int kRowHeight = 24;
    constexpr int kColumnWidth = 41;
    SGrid2->verticalHeader()->setDefaultSectionSize(kRowHeight);
    for (int col = 0; col < SGrid2->columnCount(); ++col)
        SGrid2->setColumnWidth(col, kColumnWidth);
    for (int row = 1; row < SGrid2->rowCount(); ++row)
        SGrid2->item(row, 0)->setText(QString::number(row));
    const char *headers[] = {"IFC",  "REN", "ATN", "DAV",  "NRFD",
                             "NDAC", "EOI", "SRQ", "DATA", "DATA"};
    for (int col = 1; col < SGrid2->columnCount(); ++col)
        SGrid2->item(0, col)->setText(QString::fromLatin1(headers[col - 1]));

    Clr();
    SetActivePage(TabSht_MCHP);
}

void TForm1::Clr() {
    for (int row = 1; row < SGrid2->rowCount(); ++row)
        for (int col = 1; col < SGrid2->columnCount(); ++col)
            SGrid2->item(row, col)->setText(QString());

    // Only the shown texts go; each field keeps its value.
    for (QLineEdit *field : std::initializer_list<QLineEdit *>{
             QoEditInt641, QoEditInt642, QoEditInt645, QoEditInt646, QoEditInt6427, QoEditInt6430,
             QoEditInt6439, QoEditInt6440, QoEditExtendedA1, QoEditExtendedA2})
        field->setText(QString());

    Memo4->clear();
    Edit2->setText(QString());

    for (QWidget *page : {TabSht_EEROM, TabSht_LOG, TabSht_ADC})
        ShowPageContent(page, false);
}

void TForm1::PageControl1Change(QObject *) {
    QWidget *page = PageControl1->currentWidget();
    if (page == TabSht_EEROM) {
        ReadEEPROM();
    } else if (page == TabSht_LOG) {
        ReadLog();
    } else if (page == TabSht_ADC) {
        MeasADC();
    } else if (page == TabSht_SBR) {
        QoEditInt645->setText(QString());
        QoEditInt646->setText(QString());
    }
}

bool TForm1::BeginBoardPageRefresh(QWidget *page) {
    Clr();
    if (drv_.qochkusb() == 0)
        return false;
    ShowPageContent(page, true);
    return true;
}

// Each page holds its controls in one content area that the board pages hide
// while no board answers; the tab stays selectable over an empty page.
QWidget *TForm1::PageContent(QWidget *page) {
    return page->findChild<QWidget *>(page->objectName() + QStringLiteral("_Content"),
                                      Qt::FindDirectChildrenOnly);
}

bool TForm1::PageContentShown(QWidget *page) const {
    return !PageContent(page)->isHidden();
}

void TForm1::ShowPageContent(QWidget *page, bool shown) {
    PageContent(page)->setVisible(shown);
}

void TForm1::SetActivePage(QWidget *page) {
    TakeFocusFromPages(Qt::OtherFocusReason);
    const QSignalBlocker blocker(PageControl1);
    PageControl1->setCurrentWidget(page);
}

void TForm1::ConnectAddressSharing() {
    connect(QoEditInt6411, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6411QoExecute);
    connect(QoEditInt6426, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6426QoExecute);
    connect(QoEditInt643, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt643QoExecute);
    connect(QoEditInt6432, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6432QoExecute);
}

void TForm1::ShareAddress(TQoEditInt64 *source, std::initializer_list<TQoEditInt64 *> targets) {
    // The value setter never raises a field's execute event, so the copies
    // do not echo back. No range check: the driver takes the low byte.
    const qint64 value = source->QoInt64();
    for (TQoEditInt64 *target : targets)
        target->SetfQoInt64(value);
}

void TForm1::QoEditInt6411QoExecute(QObject *) {
    ShareAddress(QoEditInt6411, {QoEditInt6426, QoEditInt6432, QoEditInt643});
}

void TForm1::QoEditInt6426QoExecute(QObject *) {
    ShareAddress(QoEditInt6426, {QoEditInt6411, QoEditInt6432, QoEditInt643});
}

void TForm1::QoEditInt643QoExecute(QObject *) {
    ShareAddress(QoEditInt643, {QoEditInt6411, QoEditInt6432, QoEditInt6426});
}

void TForm1::QoEditInt6432QoExecute(QObject *) {
    ShareAddress(QoEditInt6432, {QoEditInt6411, QoEditInt6426, QoEditInt643});
}

void TForm1::TakeFocusFromPages(Qt::FocusReason reason) {
    QWidget *focus = QApplication::focusWidget();
    QTabBar *bar = PageControl1->tabBar();
    if (focus != nullptr && focus != bar && PageControl1->isAncestorOf(focus))
        bar->setFocus(reason);
}

namespace {
// What an operator does to a window; moving the pointer over it changes nothing.
bool IsOperatorAction(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

void TForm1::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    // Queued, so the first picture reaches the screen before the rest of the
    // pages is built; a second paint before then queues a call that finds
    // them built.
    if (!pagesBuilt_)
        QMetaObject::invokeMethod(this, &TForm1::BuildRemainingPages, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (!pagesBuilt_ && IsOperatorAction(event->type()))
        BuildRemainingPages();
    // Every way the operator changes pages: a click or the wheel on the tabs,
    // Ctrl+Tab and Ctrl+Shift+Tab anywhere in the pages.
    if (watched == PageControl1->tabBar()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
            TakeFocusFromPages(Qt::MouseFocusReason);
    } else if (watched == PageControl1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            key->modifiers().testFlag(Qt::ControlModifier))
            TakeFocusFromPages(Qt::TabFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Anchored to all four sides: the page control follows the client area.
    PageControl1->setGeometry(0, 0, width() + kPageControlExtraWidth,
                              height() + kPageControlExtraHeight);
    FollowClientWidth();
}

void TForm1::FollowClientWidth() {
    if (Memo2 == nullptr)
        return;
    // The text boxes of the send page are anchored left, top and right: they
    // keep their designed margin to the page's right edge.
    const int extraWidth = width() - kClientWidth;
    Memo2->resize(std::max(0, kMemo2Width + extraWidth), Memo2->height());
    Memo3->resize(std::max(0, kMemo3Width + extraWidth), Memo3->height());
}
