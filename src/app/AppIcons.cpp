#include "AppIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every drawing is made on a 32 x 32 grid and scaled to the pixmap.
constexpr double Grid = 32.0;

void drawFolder(QPainter& p)
{
    QPainterPath back;
    back.moveTo(3, 7);
    back.lineTo(12, 7);
    back.lineTo(15, 10);
    back.lineTo(29, 10);
    back.lineTo(29, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1.2));
    p.setBrush(QColor(0xe8, 0xb4, 0x3a));
    p.drawPath(back);
    QPainterPath flap;
    flap.moveTo(3, 26);
    flap.lineTo(7, 14);
    flap.lineTo(31, 14);
    flap.lineTo(27, 26);
    flap.closeSubpath();
    p.setBrush(QColor(0xf8, 0xd8, 0x70));
    p.drawPath(flap);
}

void drawTray(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color.darker(140), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(4, 20);
    tray.lineTo(4, 28);
    tray.lineTo(28, 28);
    tray.lineTo(28, 20);
    p.drawPath(tray);
}

void drawArrow(QPainter& p, const QColor& color, bool down)
{
    QPainterPath arrow;
    const double tip = down ? 24 : 3;
    const double base = down ? 3 : 24;
    const double shoulder = down ? 14 : 13;
    arrow.moveTo(12, base);
    arrow.lineTo(20, base);
    arrow.lineTo(20, shoulder);
    arrow.lineTo(26, shoulder);
    arrow.lineTo(16, tip);
    arrow.lineTo(6, shoulder);
    arrow.lineTo(12, shoulder);
    arrow.closeSubpath();
    p.setPen(QPen(color.darker(150), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(arrow);
}

void drawFetch(QPainter& p)
{
    const QColor green(0x2e, 0xa0, 0x43);
    drawTray(p, QColor(0x55, 0x60, 0x70));
    drawArrow(p, green, true);
}

void drawUpload(QPainter& p)
{
    const QColor blue(0x2f, 0x7c, 0xd8);
    drawTray(p, QColor(0x55, 0x60, 0x70));
    drawArrow(p, blue, false);
}

void drawHtmlPage(QPainter& p)
{
    QPainterPath page;
    page.moveTo(6, 2);
    page.lineTo(20, 2);
    page.lineTo(27, 9);
    page.lineTo(27, 30);
    page.lineTo(6, 30);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x60, 0x68, 0x78), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(20, 2);
    fold.lineTo(20, 9);
    fold.lineTo(27, 9);
    p.setBrush(QColor(0xd8, 0xdc, 0xe4));
    p.drawPath(fold);
    // "</>" in the page's middle.
    p.setPen(QPen(QColor(0xd0, 0x4a, 0x1c), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(12, 14), QPointF(8.5, 18), QPointF(12, 22)}));
    p.drawPolyline(QPolygonF({QPointF(21, 14), QPointF(24.5, 18), QPointF(21, 22)}));
    p.drawLine(QPointF(18, 13), QPointF(15, 23));
}

void drawProcessAll(QPainter& p)
{
    // Three steps in one go: three chevrons of one colour, growing stronger.
    const QColor colors[] = {QColor(0xb0, 0x8c, 0xe8), QColor(0x8a, 0x5c, 0xd8), QColor(0x62, 0x2e, 0xc0)};
    for (int i = 0; i < 3; ++i) {
        const double x = 3 + i * 9;
        QPainterPath chevron;
        chevron.moveTo(x, 6);
        chevron.lineTo(x + 6, 6);
        chevron.lineTo(x + 14, 16);
        chevron.lineTo(x + 6, 26);
        chevron.lineTo(x, 26);
        chevron.lineTo(x + 8, 16);
        chevron.closeSubpath();
        p.setPen(QPen(colors[i].darker(130), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(colors[i]);
        p.drawPath(chevron);
    }
}

void drawTimer(QPainter& p)
{
    p.setPen(QPen(QColor(0xa8, 0x26, 0x26), 2.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 17), 12.5, 12.5);
    // Bells on top.
    p.setBrush(QColor(0xd8, 0x3a, 0x3a));
    p.setPen(QPen(QColor(0xa8, 0x26, 0x26), 1.0));
    p.drawEllipse(QPointF(6, 5), 3.5, 3.5);
    p.drawEllipse(QPointF(26, 5), 3.5, 3.5);
    // Hands at ten past ten.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 17), QPointF(16, 8));
    p.drawLine(QPointF(16, 17), QPointF(22, 20));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QPointF(16, 17), 1.6, 1.6);
}

void drawIcon(QPainter& p, TToolIcon Kind)
{
    switch (Kind) {
    case TToolIcon::Open:
        drawFolder(p);
        return;
    case TToolIcon::Fetch:
        drawFetch(p);
        return;
    case TToolIcon::MakeHtml:
        drawHtmlPage(p);
        return;
    case TToolIcon::Upload:
        drawUpload(p);
        return;
    case TToolIcon::ProcessAll:
        drawProcessAll(p);
        return;
    case TToolIcon::Timer:
        drawTimer(p);
        return;
    }
}

QPixmap drawPixmap(TToolIcon Kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / Grid, size / Grid);
    drawIcon(p, Kind);
    return pixmap;
}

} // namespace

QString ToolIconThemeName(TToolIcon Kind)
{
    switch (Kind) {
    case TToolIcon::Open:
        return QStringLiteral("document-open");
    case TToolIcon::Fetch:
        return QStringLiteral("go-down");
    case TToolIcon::MakeHtml:
        return QStringLiteral("text-html");
    case TToolIcon::Upload:
        return QStringLiteral("go-up");
    case TToolIcon::ProcessAll:
        return QStringLiteral("media-seek-forward");
    case TToolIcon::Timer:
        return QStringLiteral("appointment-soon");
    }
    return {};
}

QIcon DrawnToolIcon(TToolIcon Kind)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawPixmap(Kind, size));
    return icon;
}

QIcon ToolIcon(TToolIcon Kind)
{
    return QIcon::fromTheme(ToolIconThemeName(Kind), DrawnToolIcon(Kind));
}
