#include "libs/imaging/OpenCvCodecs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

// Every test process and every start of the program paid for OpenCV's codec library and the hundred
// libraries behind it; now it comes only with the first image file read or written.
TEST(OpenCvCodecs, TheCodecLibraryIsNotLoadedAtStartButOnFirstUse)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const QString startLibraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(startLibraries.contains(QStringLiteral("libopencv_core"))) << startLibraries.toStdString();
    EXPECT_FALSE(startLibraries.contains(QStringLiteral("libopencv_imgcodecs"))) << startLibraries.toStdString();
    EXPECT_FALSE(startLibraries.contains(QStringLiteral("libgdal"))) << startLibraries.toStdString();

    // A round trip through PNG loads it and gives the pixels back.
    cv::Mat picture(12, 20, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    std::vector<uchar> png;
    ASSERT_TRUE(opencvcodecs::imencode(".png", picture, png));
    EXPECT_TRUE(opencvcodecs::isLoaded());
    const cv::Mat back = opencvcodecs::imdecode(png, cv::IMREAD_COLOR);
    ASSERT_EQ(back.size(), picture.size());
    EXPECT_EQ(cv::norm(back, picture, cv::NORM_INF), 0.0);

    cv::Mat into;
    opencvcodecs::imdecode(png, cv::IMREAD_GRAYSCALE, &into);
    EXPECT_EQ(into.type(), CV_8UC1);
    EXPECT_EQ(into.size(), picture.size());
}
