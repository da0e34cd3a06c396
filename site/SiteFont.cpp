#include "SiteFont.h"

#include <QStringList>

QFont siteFont(const QFont& base)
{
    QFont font = base;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("SimHei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("Droid Sans Fallback"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC")});
    return font;
}
