#include "UnitFormAboutBox.h"

#include "AppHelp.h"
#include "ProgramInfo.h"
#include "TApplication.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int ClientWidth = 298;
constexpr int ClientHeight = 213;
constexpr int IconSize = 64;

// The program's picture: a ranking's rising bars on a red tile.
QPixmap ProgramPicture()
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, IconSize);
    tile.setColorAt(0, QColor(0xd0, 0x20, 0x28));
    tile.setColorAt(1, QColor(0x8c, 0x0c, 0x14));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, IconSize - 4, IconSize - 4), 10, 10);
    p.setBrush(Qt::white);
    const int heights[] = {14, 24, 36};
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(12 + i * 15, 52 - heights[i], 11, heights[i]));
    p.setBrush(QColor(0xff, 0xd4, 0x3a));
    p.drawEllipse(QPointF(47.5, 11), 5, 5);
    return pixmap;
}

QLabel* NamedLabel(const char* Name, QWidget* Parent)
{
    auto* label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    return label;
}

} // namespace

TFormAboutBox::TFormAboutBox(QWidget* Owner, const QString& ProgramFile)
    : QDialog(Owner), Panel1(new QFrame(this)), ProgramIcon(NamedLabel("ProgramIcon", Panel1)),
      ProductName(NamedLabel("ProductName", Panel1)), Version(NamedLabel("Version", Panel1)),
      Copyright(NamedLabel("Copyright", Panel1)), Comments(NamedLabel("Comments", Panel1)),
      LabelUrl(NamedLabel("LabelUrl", Panel1)), OKButton(new QPushButton(u"OK"_s, this))
{
    setObjectName(u"AboutBox"_s);
    setWindowTitle(u"バージョン情報"_s);
    setFixedSize(ClientWidth, ClientHeight);

    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(8, 8, 282, 161);
    ProgramIcon->setGeometry(8, 8, IconSize, IconSize);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(ProgramPicture());
    ProductName->setGeometry(88, 12, 186, 20);
    Version->setGeometry(88, 36, 186, 20);
    Copyright->setGeometry(88, 60, 186, 20);
    Comments->setGeometry(12, 80, 257, 41);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelUrl->setGeometry(12, 128, 264, 20);
    LabelUrl->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
    LabelUrl->setCursor(Qt::PointingHandCursor);
    LabelUrl->installEventFilter(this);

    OKButton->setObjectName(u"OKButton"_s);
    OKButton->setGeometry((ClientWidth - 75) / 2, 178, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    const TProgramInfo info(ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile);
    ProductName->setText(TApplication::Title());
    Version->setText(u"バージョン "_s + info.GetValue(TProgramInfo::FileVersion));
    Copyright->setText(u"(C) "_s + info.GetValue(TProgramInfo::LegalCopyright));
    Comments->setText(info.GetValue(TProgramInfo::Comments));
    LabelUrl->setText(TProgramInfo::ProductWebSite);

    // Centred on the screen.
    if (const QScreen* screen = Owner ? Owner->screen() : this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormAboutBox::~TFormAboutBox() = default;

bool TFormAboutBox::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == LabelUrl && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        LabelUrlClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TFormAboutBox::LabelUrlClick()
{
    OpenUrl(QUrl(LabelUrl->text()));
}
