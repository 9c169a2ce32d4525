// A program of the core alone: an image inverted, a plane drawn over it, a settings text read. It is
// linked with the core libraries and nothing else, so it builds only while the core needs no widgets;
// CoreLinksWithoutWidgets runs it and looks at what it loads.
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/IniFile.h"

#include <cstdio>

int main()
{
    CImageInfo image;
    if (!image.InitImage(8, 6, RGB(10, 20, 30)) || !image.Invert() || image.GetPixelColor(3, 2) != RGB(245, 235, 225)) {
        std::puts("the image was not inverted");
        return 1;
    }
    CBitplaneBuffer planes(8, 6);
    planes.SetBitplaneValue(2, 3, 0x0001, true);
    if (planes.GetBitplanes()[3 * 8 + 2] != 0x0001) {
        std::puts("the plane was not drawn");
        return 1;
    }
    const platform::IniFile ini = platform::IniFile::fromText(QStringLiteral("[Probe]\nValue=42\n"));
    if (ini.intValue(QStringLiteral("probe"), QStringLiteral("value"), 0) != 42) {
        std::puts("the settings text was not read");
        return 1;
    }
    std::puts("core alone: ok");
    return 0;
}
