// "COMMAND": the universal and addressed bus commands.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QGroupBox>

using namespace vorlo::ui;

// Two fixed group boxes: universal commands that take no address, and addressed commands that all
// read the instrument address from QoEditInt6432.
void TForm1::BuildPageCommand() {
    QWidget *p = PageContent(TabSheet8);
    GroupBox13 = new QGroupBox(QStringLiteral("ユニバーサル コマンド"), p);
    GroupBox13->setObjectName(QStringLiteral("GroupBox13"));
    GroupBox13->setGeometry(3, 3, 118, 182);
    RBtn_RenHi =
        NewRadioButton(GroupBox13, "RBtn_RenHi", QStringLiteral("REN： Hi"), 14, 25, 54, 17);
    // Right-to-left puts the caption before the indicator, so "REN： Hi" reads on into the Hi
    // button, with "Lo" to its right.
    RBtn_RenHi->setLayoutDirection(Qt::RightToLeft); // caption left of the button
    RBtn_RenLo = NewRadioButton(GroupBox13, "RBtn_RenLo", QStringLiteral("Lo"), 74, 25, 34, 17);
    // Checked before TabToCheckedRadio runs, so Lo is the pair's tab entry from the start.
    RBtn_RenLo->setChecked(true);
    TabToCheckedRadio(GroupBox13);
    Button21 = NewButton(GroupBox13, "Button21", QStringLiteral("DCL"), 14, 53, 75, 25);
    Button6 = NewButton(GroupBox13, "Button6", QStringLiteral("IFC"), 14, 84, 75, 25);

    GroupBox10 = new QGroupBox(QStringLiteral("アドレス コマンド"), p);
    GroupBox10->setObjectName(QStringLiteral("GroupBox10"));
    GroupBox10->setGeometry(127, 3, 146, 182);
    Label9 = NewLabel(GroupBox10, "Label9", QStringLiteral("測定器アドレス ："), 14, 26);
    QoEditInt6432 = NewIntField(GroupBox10, "QoEditInt6432", 98, 24, 37, 21);
    Button25 = NewButton(GroupBox10, "Button25", QStringLiteral("SDC"), 14, 53, 75, 25);
    Button2 = NewButton(GroupBox10, "Button2", QStringLiteral("GTL"), 14, 84, 75, 25);
    Button4 = NewButton(GroupBox10, "Button4", QStringLiteral("LLO"), 14, 115, 75, 25);
    Button35 = NewButton(GroupBox10, "Button35", QStringLiteral("GET"), 14, 146, 75, 25);
}

namespace {
// The instrument address as the driver takes it: the field's low byte.
quint8 AddressByte(const TQoEditInt64 *field) {
    // Only the low eight bits reach the driver: 300 sends 44, and -1 sends 255.
    return static_cast<quint8>(field->QoInt64() & 0xFF);
}
} // namespace

void TForm1::ConnectPageCommand() {
    // One notification per change of the pair: a click on the button that is
    // already selected changes nothing and sends nothing.
    connect(RBtn_RenHi, &QRadioButton::toggled, this, [this] { RBtn_RenHiClick(RBtn_RenHi); });
    connect(Button21, &QPushButton::clicked, this, [this] { Button21Click(Button21); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(Button6); });
    connect(Button25, &QPushButton::clicked, this, [this] { Button25Click(Button25); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
    connect(Button35, &QPushButton::clicked, this, [this] { Button35Click(Button35); });
}

// Only RBtn_RenHi is connected, but its toggled signal fires when it turns off too, so selecting
// Lo also lands here and sends 0.
void TForm1::RBtn_RenHiClick(QObject *) {
    drv_.qogren(RBtn_RenHi->isChecked() ? 1 : 0);
}

void TForm1::Button21Click(QObject *) {
    drv_.qogdcl();
}

void TForm1::Button6Click(QObject *) {
    drv_.qogifc();
}

// SDC, GTL, LLO and GET each send one command to the address byte read at the moment of the click.
void TForm1::Button25Click(QObject *) {
    drv_.qogsdc(AddressByte(QoEditInt6432));
}

void TForm1::Button2Click(QObject *) {
    drv_.qoggtl(AddressByte(QoEditInt6432));
}

void TForm1::Button4Click(QObject *) {
    drv_.qogllo(AddressByte(QoEditInt6432));
}

void TForm1::Button35Click(QObject *) {
    drv_.qogtrg(AddressByte(QoEditInt6432));
}
