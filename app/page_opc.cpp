// "OPC": commands to an instrument, then serial polls until a watched bit.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include "code_page.h"
#include "log_lines.h"
#include "serial_poll.h"
#include "termination.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <limits>
#include <vector>

using namespace vorlo::ui;

void TForm1::BuildPageOPC() {
    QWidget *p = PageContent(TabSht_OPC);
    Label4 = NewLabel(p, "Label4",
                      QStringLiteral("シリアル ポール (SPL) を送信し、測定器より返す "
                                     "ステータ・バイト・レジスタ の値を読む"),
                      3, 5);
    Label10 = NewLabel(p, "Label10", QStringLiteral("測定器のアドレス："), 3, 32);
    QoEditInt6426 = NewIntField(p, "QoEditInt6426", 97, 29, 37, 21, false, TQoType::Dec,
                                QStringLiteral("シリアルポール対象 アドレス"));
    Label5 = NewLabel(p, "Label5",
                      QStringLiteral("測定器が返す ステータス レジスタ の監視ビット："), 3, 64);
    Label5->setToolTip(QStringLiteral("監視ビットが Hi の時にループは終了"));

    struct WatchBox {
        QCheckBox *&box;
        const char *name;
        const char *caption;
    };
    const WatchBox boxes[] = {{CBox_128, "CBox_128", "7"}, {CBox_64, "CBox_64", "6"},
                              {CBox_32, "CBox_32", "5"},   {CBox_16, "CBox_16", "4"},
                              {CBox_8, "CBox_8", "3"},     {CBox_4, "CBox_4", "2"},
                              {CBox_2, "CBox_2", "1"},     {CBox_1, "CBox_1", "0"}};
    int left = 29;
    for (const WatchBox &b : boxes) {
        b.box = NewCheckBox(p, b.name, QString::fromLatin1(b.caption), left, 83, 28, 17);
        left += 34;
    }

    const QString timeoutHint =
        QStringLiteral("監視ビットがHiにならない時にループを終了する時間を設定");
    Label8 = NewLabel(p, "Label8", QStringLiteral("タイムアウト(sec)："), 3, 115);
    Label8->setToolTip(timeoutHint);
    QoEditInt6437 =
        NewIntField(p, "QoEditInt6437", 92, 112, 37, 21, false, TQoType::Dec, timeoutHint);
    Label12 = NewLabel(p, "Label12", QStringLiteral("(1～30)"), 135, 115);
    Label12->setToolTip(timeoutHint);
    Label14 =
        NewLabel(p, "Label14",
                 QStringLiteral("測定器に送信するコマンド (シリアル ポールの送信前)："), 3, 147);
    Label35 = NewLabel(p, "Label35", QStringLiteral("(注意： \"*OPC?\" も含める事)"), 3, 166);
    Memo1 = new QPlainTextEdit(p);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(29, 185, 266, 99);
    // Tab moves on: a typed tab would be sent inside a command.
    Memo1->setTabChangesFocus(true);
    Memo4 = new QPlainTextEdit(p);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setGeometry(301, 24, 137, 260);
    Memo4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo4->setFocusPolicy(Qt::ClickFocus);
    // A log: nothing to undo, and recording every line would double its cost.
    Memo4->setUndoRedoEnabled(false);
    Button14 = NewButton(p, "Button14", QStringLiteral("シリアル ポール 実行"), 3, 295, 122, 25);
    Button24 = NewButton(p, "Button24", QStringLiteral("Read \"1\""), 3, 326, 81, 25);
    Label15 = NewLabel(p, "Label15", QStringLiteral("測定器が送信したテキスト："), 90, 332);
    Edit2 = new QLineEdit(p);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(226, 328, 226, 21);
    Edit2->setReadOnly(true);
    // The box's own default would cut a long answer at 32,767 characters.
    Edit2->setMaxLength(std::numeric_limits<int>::max());
    PaintButtonFace(Edit2);
    Label13 = NewLabel(p, "Label13", QStringLiteral("エラー フラグ："), 3, 365);
    QoEditInt6427 = NewIntField(p, "QoEditInt6427", 70, 362, 37, 21, true, TQoType::Hex,
                                QStringLiteral("エラーフラグ (hex)"));
}

void TForm1::ConnectPageOPC() {
    connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(Button14); });
    connect(Button24, &QPushButton::clicked, this, [this] { Button24Click(Button24); });
    connect(QoEditInt6427, &QLineEdit::textChanged, this,
            [this] { QoEditInt6427Change(QoEditInt6427); });
    connect(QoEditInt6437, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6437QoExecute);
}

void TForm1::QoEditInt6437QoExecute(QObject *) {
    // The range the label shows: a longer wait would freeze the window past
    // anything the operator can want, since the loop ends only by itself.
    constexpr qint64 kLowest = 1;
    constexpr qint64 kHighest = 30;
    const qint64 value = QoEditInt6437->QoInt64();
    if (value >= kLowest && value <= kHighest) {
        acceptedTimeout_ = value;
        return;
    }
    boxes_.ErrorBox(QStringLiteral("タイムアウトの設定範囲は 1～30 です"));
    QoEditInt6437->SetfQoInt64(acceptedTimeout_);
}

void TForm1::Button14Click(QObject *) {
    Clr();
    const auto address = static_cast<quint8>(QoEditInt6426->QoInt64() & 0xFF);

    // Commands go out exactly as typed, one message a line. Each buffer grows
    // with its line, so no command is ever cut short.
    std::vector<QByteArray> commands;
    for (const QString &command : MemoLines(Memo1)) {
        QByteArray buffer(command.size() + 1, '\0');
        auto *bytes = reinterpret_cast<quint8 *>(buffer.data());
        qoStrToPChar(bytes, command);
        commands.push_back(std::move(buffer));
    }
    quint8 mask = 0;
    for (QCheckBox *box : {CBox_1, CBox_2, CBox_4, CBox_8, CBox_16, CBox_32, CBox_64, CBox_128})
        mask = static_cast<quint8>(mask >> 1 | (box->isChecked() ? 0x80 : 0));

    const vorlo::app::TSerialPollRun run =
        vorlo::app::RunSerialPoll(drv_, address, commands, mask, QoEditInt6437->QoInt64(),
                                  tickCount_, vorlo::platform::TerminationRequested);
    if (run.stopped)
        return; // the program is closing

    // The log is written once, after the loop: the window cannot show it any
    // earlier, and one block of text costs a fraction of a line at a time.
    TQoLogLines log;
    log.Reserve(static_cast<qsizetype>(run.statuses.size()) + 1);
    for (const quint8 status : run.statuses)
        log.AddNumber(status);
    if (run.timedOut)
        log.Add(u"タイムアウト");
    log.AppendTo(Memo4);
    QoEditInt6427->SetfQoInt64(run.flag);
}

void TForm1::QoEditInt6427Change(QObject *) {
    QPalette palette = QoEditInt6427->palette();
    if (QoEditInt6427->text().isEmpty()) {
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    } else if (QoEditInt6427->QoInt64() == 0) {
        palette.setColor(QPalette::Base, QColor(0, 128, 0));
    } else {
        palette.setColor(QPalette::Base, QColor(255, 0, 0));
        Memo4->appendPlainText(QStringLiteral("エラー = ") + QoEditInt6427->text());
    }
    QoEditInt6427->setPalette(palette);
}

void TForm1::Button24Click(QObject *) {
    Clr();
    const auto address = static_cast<quint8>(QoEditInt6426->QoInt64() & 0xFF);
    qint16 flag = 0;
    const char *text = drv_.qoginpf(address, &flag, 0, 0);
    Edit2->setText(vorlo::platform::FromAnsi(text));
    QoEditInt6427->SetfQoInt64(flag);
}
