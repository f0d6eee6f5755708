#pragma once

#include "message_boxes.h"
#include "qoGPIBlink_table.h"
#include "tick_counter.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TQoEditExtendedA;
class TQoEditInt64;

// The main window: eight pages over one board driver library. The controls are
// the program's whole state; every handler runs to completion in the window's
// thread, and every board action is one synchronous call through `drv_`.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // How much of the window the constructor builds. A program that shows the
    // window at once builds the first page before it and the seven others
    // right after the window's first paint, so the operator sees the window
    // sooner; whatever the operator does before then builds them first.
    enum class TPageBuild { AllNow, FirstPageFirst };

    TForm1(const TQoGPIBlink &driver, TQoMessageBoxes &boxes,
           vorlo::platform::TickCounter tickCount, QWidget *parent = nullptr,
           TPageBuild build = TPageBuild::AllNow);

    // True once every page holds its controls and FormCreate has run.
    bool PagesBuilt() const { return pagesBuilt_; }

    // Page control and pages, in tab order.
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSht_MCHP = nullptr;
    QWidget *TabSht_EEROM = nullptr;
    QWidget *TabSheet5 = nullptr;
    QWidget *TabSht_OPC = nullptr;
    QWidget *TabSht_SBR = nullptr;
    QWidget *TabSht_LOG = nullptr;
    QWidget *TabSheet8 = nullptr;
    QWidget *TabSht_ADC = nullptr;

    // "MCHP"
    QLabel *Label1 = nullptr;
    QPushButton *Button1 = nullptr;
    TQoEditInt64 *QoEditInt641 = nullptr;

    // "EEPROM"
    QLabel *Label6 = nullptr;
    QPushButton *Button13 = nullptr;
    QLabel *Label7 = nullptr;
    TQoEditInt64 *QoEditInt6412 = nullptr;
    QLabel *Label19 = nullptr;
    TQoEditInt64 *QoEditInt649 = nullptr;
    QLabel *Label20 = nullptr;
    TQoEditInt64 *QoEditInt6416 = nullptr;
    QLabel *Label21 = nullptr;
    QLabel *Label23 = nullptr;
    QCheckBox *CBox_LF = nullptr;
    QCheckBox *CBox_CRLF = nullptr;
    QCheckBox *CBox_EOI = nullptr;
    QLabel *Label24 = nullptr;
    TQoEditInt64 *QoEditInt6421 = nullptr;
    QLabel *Label25 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label26 = nullptr;
    QRadioButton *RBtn_PortCnt = nullptr;
    QRadioButton *RBtn_PortInp = nullptr;
    QLabel *Label27 = nullptr;
    QCheckBox *CBox_ErrWRet = nullptr;
    QCheckBox *CBox_ErrWoRet = nullptr;
    QLabel *Label28 = nullptr;
    TQoEditInt64 *QoEditInt6431 = nullptr;
    QLabel *Label29 = nullptr;
    QLabel *Label30 = nullptr;
    TQoEditInt64 *QoEditInt6441 = nullptr;
    QLabel *Label31 = nullptr;
    QPushButton *Button9 = nullptr;

    // "GOUT GINP"
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    TQoEditInt64 *QoEditInt6411 = nullptr;
    QPushButton *Button11 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QPushButton *Button20 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;

    // "OPC"
    QLabel *Label4 = nullptr;
    QLabel *Label10 = nullptr;
    TQoEditInt64 *QoEditInt6426 = nullptr;
    QLabel *Label5 = nullptr;
    QCheckBox *CBox_128 = nullptr;
    QCheckBox *CBox_64 = nullptr;
    QCheckBox *CBox_32 = nullptr;
    QCheckBox *CBox_16 = nullptr;
    QCheckBox *CBox_8 = nullptr;
    QCheckBox *CBox_4 = nullptr;
    QCheckBox *CBox_2 = nullptr;
    QCheckBox *CBox_1 = nullptr;
    QLabel *Label8 = nullptr;
    TQoEditInt64 *QoEditInt6437 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *Label35 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo4 = nullptr;
    QPushButton *Button14 = nullptr;
    QPushButton *Button24 = nullptr;
    QLabel *Label15 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *Label13 = nullptr;
    TQoEditInt64 *QoEditInt6427 = nullptr;

    // "SBR"
    QLabel *Label36 = nullptr;
    QLabel *Label37 = nullptr;
    TQoEditInt64 *QoEditInt643 = nullptr;
    QLabel *Label38 = nullptr;
    TQoEditInt64 *QoEditInt644 = nullptr;
    QLabel *Label39 = nullptr;
    TQoEditInt64 *QoEditInt645 = nullptr;
    QLabel *Label40 = nullptr;
    QPushButton *Button3 = nullptr;
    QLabel *Label41 = nullptr;
    QPushButton *Button5 = nullptr;
    QLabel *Label42 = nullptr;
    TQoEditInt64 *QoEditInt646 = nullptr;

    // "RX LOG"
    QLabel *Label16 = nullptr;
    QTableWidget *SGrid2 = nullptr;

    // "COMMAND"
    QGroupBox *GroupBox13 = nullptr;
    QRadioButton *RBtn_RenHi = nullptr;
    QRadioButton *RBtn_RenLo = nullptr;
    QPushButton *Button21 = nullptr;
    QPushButton *Button6 = nullptr;
    QGroupBox *GroupBox10 = nullptr;
    QLabel *Label9 = nullptr;
    TQoEditInt64 *QoEditInt6432 = nullptr;
    QPushButton *Button25 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button35 = nullptr;

    // "ADC"
    QLabel *Label18 = nullptr;
    QLabel *Label11 = nullptr;
    TQoEditInt64 *QoEditInt6430 = nullptr;
    QLabel *Label17 = nullptr;
    TQoEditInt64 *QoEditInt6439 = nullptr;
    QLabel *Label22 = nullptr;
    TQoEditInt64 *QoEditInt6440 = nullptr;
    QLabel *Label34 = nullptr;
    TQoEditInt64 *QoEditInt642 = nullptr;
    QLabel *Label32 = nullptr;
    TQoEditExtendedA *QoEditExtendedA1 = nullptr;
    QLabel *Label33 = nullptr;
    TQoEditExtendedA *QoEditExtendedA2 = nullptr;

    // Whether a page's content is shown (board pages hide it while no board
    // answers; the tab itself always stays selectable).
    bool PageContentShown(QWidget *page) const;
    // The area of a page that holds its controls.
    static QWidget *PageContent(QWidget *page);

public slots:
    void FormCreate(QObject *Sender);
    void PageControl1Change(QObject *Sender);

    void Button9Click(QObject *Sender);
    void Button13Click(QObject *Sender);
    void QoEditInt6416QoExecute(QObject *Sender);
    void QoEditInt6421QoExecute(QObject *Sender);
    void QoEditInt6431QoExecute(QObject *Sender);
    void QoEditInt6441QoExecute(QObject *Sender);

    // Address sharing between the four instrument pages.
    void QoEditInt6411QoExecute(QObject *Sender);
    void QoEditInt6426QoExecute(QObject *Sender);
    void QoEditInt643QoExecute(QObject *Sender);
    void QoEditInt6432QoExecute(QObject *Sender);

    // "MCHP"
    void Button1Click(QObject *Sender);

    // "GOUT GINP"
    void Button11Click(QObject *Sender);
    void Button20Click(QObject *Sender);

    // "OPC" and "SBR"
    void Button14Click(QObject *Sender);
    void Button24Click(QObject *Sender);
    void QoEditInt6427Change(QObject *Sender);
    void Button3Click(QObject *Sender);
    void Button5Click(QObject *Sender);
    void QoEditInt6437QoExecute(QObject *Sender);

    // "COMMAND"
    void RBtn_RenHiClick(QObject *Sender);
    void Button21Click(QObject *Sender);
    void Button6Click(QObject *Sender);
    void Button25Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button4Click(QObject *Sender);
    void Button35Click(QObject *Sender);

public:
    void Clr();
    // Text to zero-terminated 8-bit bytes in a caller's buffer with room for
    // one byte per UTF-16 code unit plus one: each code unit is converted on
    // its own and gives its first byte. Returns the buffer.
    quint8 *qoStrToPChar(quint8 *&pcDIST, const QString &txSOUR);
    void ReadEEPROM();
    void ReadLog();
    void MeasADC();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildRemainingPages();
    void FollowClientWidth();
    void BuildPageMCHP();
    void BuildPageEEPROM();
    void BuildPageGoutGinp();
    void BuildPageOPC();
    void BuildPageSBR();
    void BuildPageLog();
    void BuildPageCommand();
    void BuildPageADC();
    void ConnectPageEEPROM();
    void ConnectPageCommand();
    void ConnectPageGoutGinp();
    void ConnectPageMCHP();
    void ConnectPageOPC();
    void ConnectPageSBR();
    void ConnectAddressSharing();
    // Shows `value` in every instrument address field but `source`, in the
    // order given, without raising their execute events.
    void ShareAddress(TQoEditInt64 *source, std::initializer_list<TQoEditInt64 *> targets);

    // The first steps every board page's refresh shares: clear, ask for the
    // board, show the page. False when no board answers (the page stays empty).
    bool BeginBoardPageRefresh(QWidget *page);
    void ShowPageContent(QWidget *page, bool shown);
    // Makes `page` active without raising PageControl1Change, as a program
    // (not operator) selection.
    void SetActivePage(QWidget *page);
    // Moves the focus from inside the pages to the page control before the
    // page changes; otherwise the toolkit hands it to the next page's first
    // field, which the operator never entered.
    void TakeFocusFromPages(Qt::FocusReason reason);
    // Range check shared by the four settings fields: out of range shows
    // `message` and puts back the board's byte `byteIndex`.
    void CheckSettingRange(TQoEditInt64 *field, qint64 low, qint64 high, const QString &message,
                           int byteIndex);

    const TQoGPIBlink &drv_;
    TQoMessageBoxes &boxes_;
    vorlo::platform::TickCounter tickCount_;
    // The settings block as last read from the board: "OK" writes back the
    // bytes the page does not show from here, so nothing is lost.
    qoTRByt61 lastSettings_{};
    // The poll time-out the operator last confirmed within its range; a value
    // outside it is refused and this one comes back.
    qint64 acceptedTimeout_ = 0;
    bool pagesBuilt_ = false;
};
