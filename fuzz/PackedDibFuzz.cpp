// Feeds arbitrary bytes to CImageInfo::Copy as a packed bitmap, as the clipboard would. A refused
// bitmap must leave the image as it was.

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/ImagingDetail.h"

#include <opencv2/core.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    imaging::setImageLimits(imaging::ImageLimits{4096, 64 << 20});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CImageInfo image;
    image.InitImage(3, 2, RGB(1, 2, 3));
    const QString id = image.GetImageID();
    if (image.Copy(data, size)) {
        if (image.IsEmpty() || image.mat().type() != CV_8UC3 || int(image.mat().step[0]) != image.GetStride())
            std::abort();
    } else if (image.GetImageID() != id || image.GetWidth() != 3 || image.GetPixelColor(0, 0) != RGB(1, 2, 3)) {
        std::abort();
    }
    return 0;
}
