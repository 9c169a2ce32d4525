#include "platform/widgets/WindowCaption.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace platform {

int captionWidth(const QWidget &window)
{
    QFont font = window.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Title bars draw their buttons about as wide as the bar is high, the bar a little higher than
    // its text; the icon, three buttons and the space between them take about six of them.
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(window.windowTitle()) + 6 * button;
}

void keepCaptionWhole(QWidget &window)
{
    const QSize least = window.minimumSizeHint();
    window.setMinimumSize(std::max({least.width(), window.minimumWidth(), captionWidth(window)}),
                          std::max(least.height(), window.minimumHeight()));
}

} // namespace platform
