// "COMMAND": the universal and addressed bus commands.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QGroupBox>

using namespace vorlo::ui;

void TForm1::BuildPageCommand() {
    QWidget *p = PageContent(TabSheet8);
    GroupBox13 = new QGroupBox(QStringLiteral("ユニバーサル コマンド"), p);
    GroupBox13->setObjectName(QStringLiteral("GroupBox13"));
    GroupBox13->setGeometry(3, 3, 118, 182);
    RBtn_RenHi =
        NewRadioButton(GroupBox13, "RBtn_RenHi", QStringLiteral("REN： Hi"), 14, 25, 54, 17);
    RBtn_RenHi->setLayoutDirection(Qt::RightToLeft); // caption left of the button
    RBtn_RenLo = NewRadioButton(GroupBox13, "RBtn_RenLo", QStringLiteral("Lo"), 74, 25, 34, 17);
    RBtn_RenLo->setChecked(true);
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
