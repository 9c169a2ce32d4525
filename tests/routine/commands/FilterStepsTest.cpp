/*
 * Runs filter steps on a small image in a fake view and compares the resulting pixels with
 * references computed separately, mostly with OpenCV. Two tables map class names to references,
 * one for filters without parameters and one for filters repeated a number of times, and the tests
 * walk both the filter registry and the tables so that neither side can lack an entry. The fixture
 * hands a step to the driver, executes it and returns the answers, while the fake view records the
 * calls made on it. Later tests cover steps with settings of their own, such as convolution,
 * colour fill, rotation, cropping and white balance. The last one builds a filter registration
 * inside the test and stores, reads, runs and edits a step made from it.
 */
#include "routine/commands/FilterSteps.h"
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepBytes.h"
#include "StepTestDriver.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/FilterRegistry.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/ClassRegistry.h"
#include "platform/Serializable.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "view/FilterDialogs.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QSlider>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>

using Button = platform::Prompts::Button;

namespace {

// A small image with structure in every channel: a ramp, a bright square and a dark dot.
CImageInfo testImage(int width = 12, int height = 9)
{
    // InitImage must come first, since it gives the image its pixels, which the code then
    // overwrites through the matrix. Samples are in the order blue, green, red. At (10, 8) they
    // are 10*10 + 3*8 = 124, 200 - 7*8 = 144 and 10*8*13 = 1040, which modulo 256 is 16.
    CImageInfo image;
    image.InitImage(width, height, RGB(0, 0, 0));
    cv::Mat &m = image.mat();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(10 * x + 3 * y), uchar(200 - 7 * y), uchar((x * y * 13) % 256));
    // The square covers columns 3 to 6 and rows 2 to 4. Its channels are bright but unequal, which
    // gives the white balance test something to even out.
    cv::rectangle(m, cv::Rect(3, 2, 4, 3), cv::Scalar(250, 240, 230), cv::FILLED);
    // (inside a smaller image too: at(6, 9) of a 7 x 7 one wrote past the end of its buffer)
    m.at<cv::Vec3b>(std::min(6, height - 1), std::min(9, width - 1)) = cv::Vec3b(0, 0, 0);
    return image;
}

// Cuts the matrix to the image's own width and height, then clones it. The clone matters, because
// a plain cut would share its pixels with the image and change when a step works on it in place.
cv::Mat pixels(const CImageInfo &image)
{
    return image.mat()(cv::Rect(0, 0, image.GetWidth(), image.GetHeight())).clone();
}

// The largest difference of two images of one size; 256 when the sizes differ.
double maxDifference(const cv::Mat &a, const cv::Mat &b)
{
    // No two 8-bit samples differ by more than 255, so 256 fails against both the limit 0 and the
    // limit 1. A wrong number of channels counts as a mismatch as well, because the type is
    // compared too.
    if (a.size() != b.size() || a.type() != b.type())
        return 256;
    return cv::norm(a, b, cv::NORM_INF);
}

// Applies the kernel as it is written, since filter2D correlates and does not mirror it. The sum
// is kept in floating point so that negative responses survive until the absolute value is taken.
// With an 8-bit result they would already be 0, and edges from bright to dark would vanish.
cv::Mat correlate(const cv::Mat &in, const cv::Mat &kernel, bool absolute)
{
    cv::Mat out;
    cv::filter2D(in, out, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    if (absolute)
        out = cv::abs(out);
    cv::Mat bytes;
    out.convertTo(bytes, CV_8U); // rounds and saturates; negative values become 0
    return bytes;
}

// The 3 x 3 neighbourhood of (x, y), edge pixels repeated beyond the image.
cv::Vec3b at(const cv::Mat &in, int x, int y)
{
    // Coordinates beyond the image are moved to the nearest edge, so x = -1 reads column 0. This
    // matches the BORDER_REPLICATE that the OpenCV references use, and callers may pass neighbours
    // of edge pixels unchecked.
    return in.at<cv::Vec3b>(std::clamp(y, 0, in.rows - 1), std::clamp(x, 0, in.cols - 1));
}

// Every channel of every pixel through f(in, x, y, channel).
template <class F>
cv::Mat perSample(const cv::Mat &in, F f)
{
    // The result goes to a matrix of its own, so f sees the unchanged input at each neighbour,
    // whatever has been computed so far.
    cv::Mat out(in.size(), CV_8UC3);
    for (int y = 0; y < in.rows; ++y)
        for (int x = 0; x < in.cols; ++x)
            for (int c = 0; c < 3; ++c)
                out.at<cv::Vec3b>(y, x)[c] = f(in, x, y, c);
    return out;
}

// The Kirsch compass: the largest of the eight responses of [5 5 5; -3 0 -3; -3 -3 -3] turned by
// 45 degrees, negative values 0.
cv::Mat kirsch(const cv::Mat &in)
{
    // The ring of the eight neighbours, clockwise from the top left, as (dx, dy).
    static const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    return perSample(in, [](const cv::Mat &m, int x, int y, int c) {
        // Starting at 0 is what turns a pixel with only negative responses into 0.
        int best = 0;
        for (int turn = 0; turn < 8; ++turn) {
            int sum = 0;
            for (int i = 0; i < 8; ++i) {
                // Three neighbours in a row, starting at the position given by turn, weigh 5 and
                // the other five -3. The addition of 8 keeps the remainder from going negative:
                // for turn 7 the positions 7, 0 and 1 give 0, 1 and 2. The weights add up to 15 -
                // 15 = 0, so a flat area gives no response.
                const int weight = ((i - turn + 8) % 8) < 3 ? 5 : -3;
                sum += weight * at(m, x + ring[i][0], y + ring[i][1])[c];
            }
            best = std::max(best, sum);
        }
        // The sum can reach 15 * 255 = 3825 when three bright neighbours face five black ones, so
        // it must saturate at 255 and not wrap.
        return cv::saturate_cast<uchar>(best);
    });
}

// |d/dx| + |d/dy| of the given derivative kernels (x kernel; y is its transpose), saturated.
cv::Mat gradientSum(const cv::Mat &in, const cv::Mat &kernelX)
{
    // Both derivatives stay in floating point with their signs until the absolute values are
    // added. Adding them signed would let a rise across and a fall down cancel each other.
    cv::Mat dx;
    cv::Mat dy;
    cv::filter2D(in, dx, CV_32F, kernelX, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::filter2D(in, dy, CV_32F, kernelX.t(), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::Mat sum = cv::abs(dx) + cv::abs(dy);
    cv::Mat bytes;
    sum.convertTo(bytes, CV_8U);
    return bytes;
}

// The filters of a routine step, each by its class name, computed here with OpenCV (or by hand where
// OpenCV has no such filter) from the definitions in docs/imaging.md, never with the program's own
// operations.
using Reference = std::function<cv::Mat(const cv::Mat &)>;

// The greatest difference allowed from the reference: none, except for colour averaging, which the
// image library computes with OpenCV's transform in fixed point, one level off the exact mean at most.
double tolerance(const std::string &className)
{
    return className == "CCmdColorAveraging" ? 1 : 0;
}
// The table is built at the first call and lives until the program ends, so callers may keep
// iterators into it. Its keys are the class names that makeStep takes.
const std::map<std::string, Reference> &references()
{
    static const std::map<std::string, Reference> table = {
        {"CCmdInverse",
         [](const cv::Mat &in) {
             cv::Mat out;
             cv::bitwise_not(in, out);
             return out;
         }},
        {"CCmdFlipX",
         [](const cv::Mat &in) {
             cv::Mat out;
             // Flip code 1 mirrors left and right, and code 0 in the next filter mirrors top and
             // bottom.
             cv::flip(in, out, 1);
             return out;
         }},
        {"CCmdFlipY",
         [](const cv::Mat &in) {
             cv::Mat out;
             cv::flip(in, out, 0);
             return out;
         }},
        {"CCmdBlackAndWhite",
         [](const cv::Mat &in) {
             cv::Mat grey, out;
             cv::cvtColor(in, grey, cv::COLOR_BGR2GRAY);
             // The grey image goes back to three equal channels, because a one-channel result
             // would have another type than the view's image and count as a complete mismatch.
             cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
             return out;
         }},
        {"CCmdColorAveraging",
         [](const cv::Mat &in) {
             return perSample(in, [](const cv::Mat &m, int x, int y, int) {
                 const cv::Vec3b bgr = m.at<cv::Vec3b>(y, x);
                 // The samples are added as int, so three values of 255 do not overflow. Adding 1
                 // before the division rounds to the nearest level: 10 + 10 + 11 = 31 gives 32 / 3
                 // = 10, and 10 + 11 + 11 = 32 gives 33 / 3 = 11. A tie cannot occur with thirds.
                 return uchar((bgr[0] + bgr[1] + bgr[2] + 1) / 3);
             });
         }},
        {"CCmdHistogramEqualization",
         [](const cv::Mat &in) {
             cv::Mat ycrcb;
             cv::cvtColor(in, ycrcb, cv::COLOR_BGR2YCrCb);
             std::vector<cv::Mat> planes;
             cv::split(ycrcb, planes);
             // Only the brightness plane is equalized. Equalizing blue, green and red one by one
             // would shift the colours.
             cv::equalizeHist(planes[0], planes[0]);
             cv::merge(planes, ycrcb);
             cv::Mat out;
             cv::cvtColor(ycrcb, out, cv::COLOR_YCrCb2BGR);
             return out;
         }},
        {"CCmdMinMaxEqualization",
         [](const cv::Mat &in) {
             double low = 0;
             double high = 0;
             // minMaxLoc takes a single channel, so the samples are laid out as one. The result is
             // one range for the three channels together, not one for each.
             cv::minMaxLoc(in.reshape(1), &low, &high);
             cv::Mat out;
             // Maps low to 0 and high to 255. With low 50 and high 150 the factor is 2.55 and the
             // offset -127.5, so 50 gives 0 and 150 gives 255. The two must differ, as they do in
             // the test image, which holds both the black dot and the bright square.
             in.convertTo(out, CV_8U, 255.0 / (high - low), -low * 255.0 / (high - low));
             return out;
         }},
        {"CCmdEdgeHorizontal",
         [](const cv::Mat &in) {
             // The rows above and below are subtracted from each other, so this responds to edges
             // that run across the image. The next filter uses the transposed kernel for those
             // that run down it.
             return correlate(in, (cv::Mat_<float>(3, 3) << -1, -2, -1, 0, 0, 0, 1, 2, 1), true);
         }},
        {"CCmdEdgeVertical",
         [](const cv::Mat &in) {
             return correlate(in, (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1), true);
         }},
        {"CCmdSobel",
         [](const cv::Mat &in) { return gradientSum(in, (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1)); }},
        {"CCmdPrewitt",
         [](const cv::Mat &in) { return gradientSum(in, (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1)); }},
        {"CCmdKirsch", kirsch},
        {"CCmdLaplacian1",
         [](const cv::Mat &in) {
             // The weights add up to 0, so flat areas turn black. Taking the absolute value makes
             // a dark dot on a bright ground as visible as the reverse.
             return correlate(in, (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 4, -1, 0, -1, 0), true);
         }},
        {"CCmdLaplacian2",
         [](const cv::Mat &in) {
             return correlate(in, (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 8, -1, -1, -1, -1), true);
         }},
        {"CCmdSharpening1",
         [](const cv::Mat &in) {
             // The weights add up to 1, so flat areas keep their value: 5 * 100 - 4 * 100 = 100.
             // No absolute value is taken here: a sample of 10 among neighbours of 100 gives 50 -
             // 400 = -350, which must become 0 and not 255.
             return correlate(in, (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0), false);
         }},
        {"CCmdSharpening2",
         [](const cv::Mat &in) {
             return correlate(in, (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1), false);
         }},
        {"CCmdGradient",
         [](const cv::Mat &in) {
             cv::Mat out;
             // The morphological gradient is the 3 x 3 maximum minus the 3 x 3 minimum, per
             // channel.
             cv::morphologyEx(in, out, cv::MORPH_GRADIENT, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), 1,
                              cv::BORDER_REPLICATE);
             return out;
         }},
    };
    return table;
}

// One cycle of Kramer-Bruckner delineation: each sample to its 3 x 3 minimum or maximum, whichever is
// nearer; a sample midway keeps its value.
cv::Mat delineateOnce(const cv::Mat &in)
{
    return perSample(in, [](const cv::Mat &m, int x, int y, int c) {
        int low = 255;
        int high = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                low = std::min(low, int(at(m, x + dx, y + dy)[c]));
                high = std::max(high, int(at(m, x + dx, y + dy)[c]));
            }
        }
        const int value = m.at<cv::Vec3b>(y, x)[c];
        // With a minimum of 10 and a maximum of 50, the value 20 is 10 away from the one and 30
        // from the other and becomes 10, while 40 becomes 50 and 30 stays.
        if (value - low < high - value)
            return uchar(low);
        if (value - low > high - value)
            return uchar(high);
        return uchar(value);
    });
}

// One cycle of grey thinning by Golay's L elements: the straight element (background row above,
// foreground row below) and the diagonal one, each turned clockwise by 90 degrees four times, taken in
// the order straight, diagonal, straight turned, ... Per element, a sample that is the minimum of the
// element's foreground cells and above the maximum of its background cells drops to that maximum.
cv::Mat thinOnce(cv::Mat image)
{
    // In the patterns 'f' marks a foreground cell, 'b' a background cell, and a dot a cell that is
    // not looked at. The centre is a foreground cell in both.
    std::array<std::string, 3> straight{"bbb", ".f.", "fff"};
    std::array<std::string, 3> diagonal{".bb", "ffb", ".f."};
    const auto turned = [](const std::array<std::string, 3> &e) {
        std::array<std::string, 3> out{"...", "...", "..."};
        // Column r of the old pattern, read from the bottom up, becomes row r of the new one. The
        // straight element "bbb", ".f.", "fff" thus turns into "f.b", "ffb", "f.b": its background
        // row at the top has moved to the right side, which is clockwise.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[std::size_t(r)][std::size_t(c)] = e[std::size_t(2 - c)][std::size_t(r)];
        return out;
    };
    for (int turn = 0; turn < 4; ++turn) {
        for (const auto &element : {straight, diagonal}) {
            // The image is replaced after each element, so the next element works on what the
            // previous one left. Applying the eight to the same input would give another result.
            // The caller's pixels stay as they are, because perSample fills a new matrix.
            image = perSample(image, [&element](const cv::Mat &m, int x, int y, int c) {
                int foregroundMin = 255;
                int backgroundMax = 0;
                for (int r = 0; r < 3; ++r) {
                    for (int col = 0; col < 3; ++col) {
                        const int v = at(m, x + col - 1, y + r - 1)[c];
                        if (element[std::size_t(r)][std::size_t(col)] == 'f')
                            foregroundMin = std::min(foregroundMin, v);
                        else if (element[std::size_t(r)][std::size_t(col)] == 'b')
                            backgroundMax = std::max(backgroundMax, v);
                    }
                }
                const int value = m.at<cv::Vec3b>(y, x)[c];
                // The centre is itself among the foreground cells, so equality with their minimum
                // means that no foreground neighbour is darker. A centre of 80 with a background
                // maximum of 30 drops to 30, but with a background maximum of 90 it stays 80, so a
                // sample never grows brighter.
                return uchar(value == foregroundMin && value > backgroundMax ? backgroundMax : value);
            });
        }
        straight = turned(straight);
        diagonal = turned(diagonal);
    }
    return image;
}

// Feeds each result into the next cycle. With n = 0 the outcome is a plain copy, as the clone is
// made before the loop.
cv::Mat repeated(const cv::Mat &in, int n, const std::function<cv::Mat(const cv::Mat &)> &once)
{
    cv::Mat out = in.clone();
    for (int i = 0; i < n; ++i)
        out = once(out);
    return out;
}

// n cycles of the binomial [1 2 1] / 4 across (dx = 1), down (dy = 1) or both, in whole numbers,
// halves rounded up.
cv::Mat smoothed(const cv::Mat &in, int n, bool across, bool down)
{
    return repeated(in, n, [across, down](const cv::Mat &m) {
        return perSample(m, [across, down](const cv::Mat &image, int x, int y, int c) {
            static const int weights[3] = {1, 2, 1};
            int sum = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    // Leaves out the neighbours in a direction that is not smoothed. Without this,
                    // smoothing across alone would also add the rows above and below with weight
                    // 1, while the divisor below counts only one row.
                    if ((i != 0 && !across) || (j != 0 && !down))
                        continue;
                    sum += (across ? weights[i + 1] : 1) * (down ? weights[j + 1] : 1) * at(image, x + i, y + j)[c];
                }
            }
            // The divisor is the sum of the weights used, 4 for one direction and 16 for both.
            // Half of it is added before dividing, so a sum of 10 over 4 gives 12 / 4 = 3. For
            // both directions the nine products are added first and rounded once, which can differ
            // from rounding after each direction.
            const int divisor = (across ? 4 : 1) * (down ? 4 : 1);
            return uchar((sum + divisor / 2) / divisor);
        });
    });
}

// The number-of-cycles filters by class name, for n cycles, computed as above.
using CycleReference = std::function<cv::Mat(const cv::Mat &, int)>;
// These references take the number of cycles as their second argument. Those based on dilate and
// erode pass it on as the iteration count, and the others loop through repeated().
const std::map<std::string, CycleReference> &cycleReferences()
{
    static const std::map<std::string, CycleReference> table = {
        {"CCmdMaximum",
         [](const cv::Mat &in, int n) {
             cv::Mat out;
             // The full 3 x 3 square includes the diagonal neighbours. The dilate step further
             // down uses a cross, so there only the four direct neighbours count.
             cv::dilate(in, out, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), n, cv::BORDER_REPLICATE);
             return out;
         }},
        {"CCmdMinimum",
         [](const cv::Mat &in, int n) {
             cv::Mat out;
             cv::erode(in, out, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), n, cv::BORDER_REPLICATE);
             return out;
         }},
        {"CCmdDilate",
         [](const cv::Mat &in, int n) {
             cv::Mat out;
             cv::dilate(in, out, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)), cv::Point(-1, -1), n,
                        cv::BORDER_REPLICATE);
             return out;
         }},
        {"CCmdErode",
         [](const cv::Mat &in, int n) {
             cv::Mat out;
             cv::erode(in, out, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)), cv::Point(-1, -1), n,
                       cv::BORDER_REPLICATE);
             return out;
         }},
        {"CCmdMedium",
         [](const cv::Mat &in, int n) {
             return repeated(in, n, [](const cv::Mat &m) {
                 cv::Mat out;
                 // medianBlur repeats the edge pixels by itself, so it needs no border argument to
                 // agree with the other references.
                 cv::medianBlur(m, out, 3);
                 return out;
             });
         }},
        {"CCmdSmooth", [](const cv::Mat &in, int n) { return smoothed(in, n, true, true); }},
        {"CCmdSmoothHorizontal", [](const cv::Mat &in, int n) { return smoothed(in, n, true, false); }},
        {"CCmdSmoothVertical", [](const cv::Mat &in, int n) { return smoothed(in, n, false, true); }},
        {"CCmdDelineate", [](const cv::Mat &in, int n) { return repeated(in, n, delineateOnce); }},
        {"CCmdThin", [](const cv::Mat &in, int n) { return repeated(in, n, thinOnce); }},
        {"CCmdThicken",
         [](const cv::Mat &in, int n) {
             cv::Mat inverse;
             // Thinning wears down bright areas, so run on the inverse it wears down the dark
             // ones, and inverting back leaves the bright areas thicker. The inversion surrounds
             // all n cycles together.
             cv::bitwise_not(in, inverse);
             cv::Mat out;
             cv::bitwise_not(repeated(inverse, n, thinOnce), out);
             return out;
         }},
    };
    return table;
}

class FilterSteps : public ::testing::Test
{
protected:
    // Each test gets a new fixture and so starts with the same picture. A test that runs several
    // steps has to put the image back itself where it needs the original.
    FilterSteps() { services.view.image = testImage(); }

    // Executes the step on the fake view's image; the answers.
    QStringList run(std::unique_ptr<CCmdObject> step)
    {
        // The number of steps before the append is the row that the new step will get.
        const int row = driver.stepCount();
        driver.append(std::move(step));
        // Answers and view calls are cleared just before the run, so what a test compares comes
        // from this step alone, even after several runs. The steps run before it stay in the
        // driver.
        driver.answers.clear();
        services.view.calls.clear();
        driver.execute(row);
        return driver.answers;
    }

    // Members are destroyed in reverse order, so the driver with its steps goes first, while the
    // services and the prompts still exist.
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
};

} // namespace

TEST_F(FilterSteps, EveryPlainFilterStepGivesWhatOpenCVGivesForItsFilter)
{
    int plainFilters = 0;
    for (const filterregistry::Filter *filter : filterregistry::Filters()) {
        // Leaves out registrations without a step class and those with parameters, which other
        // tests here handle.
        if (!filter->step.className || !filter->parameters.empty())
            continue;
        ++plainFilters;
        SCOPED_TRACE(filter->step.className);
        std::unique_ptr<CCmdObject> step = makeStep(filter->step.className);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->GetName(), registration::StepName(filter->step));
        EXPECT_EQ(step->GetCategory(), CCmdObject::CategoryImageFilters);
        EXPECT_EQ(step->GetParameterText(), QString());
        EXPECT_FALSE(step->NeedsInteractiveEdit());

        const auto reference = references().find(filter->step.className);
        // The run must stop here when no reference exists, because the iterator is used below.
        ASSERT_NE(reference, references().end()) << "a filter step without an independent reference";
        const CImageInfo before = testImage();
        // The view gets its own image for each filter, so one filter's result is not the next
        // one's input, and before stays available for the reference.
        services.view.image = before;
        EXPECT_EQ(run(std::move(step)), kCompleted);
        EXPECT_LE(maxDifference(pixels(services.view.image), reference->second(pixels(before))),
                  tolerance(filter->step.className));
        QStringList calls{QStringLiteral("UpdateDisplay(all,0)")};
        // Dropping the overlays must happen before the display is refreshed, hence the prepend.
        // The list is compared as a whole, so an extra call fails as well as a missing one.
        if (filter->discardsOverlays)
            calls.prepend(QStringLiteral("DiscardOverlays()"));
        EXPECT_EQ(services.view.calls, calls);
    }
    // Each plain filter found its reference above, so equal counts show that no reference is left
    // without a registered filter.
    EXPECT_EQ(plainFilters, int(references().size()));
    // Each reference names a step class the program reads from a routine file.
    for (const auto &[className, reference] : references()) {
        SCOPED_TRACE(className);
        std::unique_ptr<CCmdObject> step = makeStep(className.c_str());
        ASSERT_NE(step, nullptr);
        services.view.image = testImage();
        EXPECT_EQ(run(std::move(step)), kCompleted);
        EXPECT_LE(maxDifference(pixels(services.view.image), reference(pixels(testImage()))), tolerance(className));
    }
}

TEST_F(FilterSteps, EveryCycleFilterStepRepeatsWhatOpenCVGivesAndShowsTheCycles)
{
    int cycleFilters = 0;
    for (const filterregistry::Filter *filter : filterregistry::Filters()) {
        // qstrcmp accepts a null pointer, so a registration without a base name simply counts as
        // different and is skipped.
        if (qstrcmp(filter->step.base, "CCmdNofCyclesFilter") != 0)
            continue;
        ++cycleFilters;
        SCOPED_TRACE(filter->step.className);
        std::unique_ptr<CCmdObject> made = makeStep(filter->step.className);
        // The cast only looks at the step, which made still owns. The number of cycles has to be
        // set through it before made is moved into the run.
        auto *step = dynamic_cast<CRegisteredFilterCmd *>(made.get());
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(step->isKindOf(*platform::ClassRegistry::find("CCmdNofCyclesFilter")));
        EXPECT_TRUE(step->isKindOf(CMilCmdObject::staticClassInfo()));
        EXPECT_EQ(step->GetName(), registration::StepName(filter->step));
        EXPECT_EQ(step->GetParameterText(), QStringLiteral("for 1 cycles"));
        EXPECT_TRUE(step->NeedsInteractiveEdit());
        // Two cycles, not the default of one, so a step that ignored its count would give other
        // pixels. The loop over the table uses three for the same reason.
        step->SetNumber("cycles", 2);
        EXPECT_EQ(step->GetParameterText(), QStringLiteral("for 2 cycles"));

        const auto reference = cycleReferences().find(filter->step.className);
        ASSERT_NE(reference, cycleReferences().end()) << "a filter step without an independent reference";
        const CImageInfo before = testImage();
        services.view.image = before;
        EXPECT_EQ(run(std::move(made)), kCompleted);
        EXPECT_EQ(maxDifference(pixels(services.view.image), reference->second(pixels(before), 2)), 0);
    }
    EXPECT_EQ(cycleFilters, int(cycleReferences().size()));
    // Each reference names a number-of-cycles step the program reads from a routine file.
    for (const auto &[className, reference] : cycleReferences()) {
        SCOPED_TRACE(className);
        std::unique_ptr<CCmdObject> made = makeStep(className.c_str());
        auto *step = dynamic_cast<CRegisteredFilterCmd *>(made.get());
        ASSERT_NE(step, nullptr);
        step->SetNumber("cycles", 3);
        services.view.image = testImage();
        EXPECT_EQ(run(std::move(made)), kCompleted);
        EXPECT_EQ(maxDifference(pixels(services.view.image), reference(pixels(testImage()), 3)), 0);
    }
    // The base alone changes nothing.
    std::unique_ptr<CCmdObject> base = makeStep("CCmdNofCyclesFilter");
    // The name and the palette rank are checked before the run, which takes the step away from
    // base. The class can be made by name although the palette does not offer it, and its run is
    // reported as completed.
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetName(), QStringLiteral("Number of cycles"));
    EXPECT_EQ(stepcatalogue::PaletteRank(base->classInfo()), stepcatalogue::NotInPalette);
    services.view.image = testImage();
    EXPECT_EQ(run(std::move(base)), kCompleted);
    EXPECT_EQ(maxDifference(pixels(services.view.image), pixels(testImage())), 0);
}

TEST_F(FilterSteps, ConvolveUsesItsKernelAsOpenCVCorrelates)
{
    auto step = std::make_unique<CCmdConvolve>();
    EXPECT_EQ(step->GetParameterText(), QStringLiteral("3x3, Normalization 9"));
    EXPECT_TRUE(step->NeedsInteractiveEdit());
    // A reference to the step's own kernel, so the changes made here show up in its parameter text
    // and in its run.
    CFilterConvolveObj &kernel = step->GetKernel();
    // The size comes first and must succeed, because the three coefficients are set at columns 0
    // to 2 of row 0.
    ASSERT_TRUE(kernel.SetSize(3, 1));
    kernel.SetCoefficient(0, 0, -1);
    kernel.SetCoefficient(1, 0, 0);
    kernel.SetCoefficient(2, 0, 1);
    kernel.SetDivisor(2);
    kernel.SetAbsolute(1);
    EXPECT_EQ(step->GetParameterText(), QStringLiteral("3x1, absolute value, Normalization 2"));
    const cv::Mat before = pixels(services.view.image);
    EXPECT_EQ(run(std::move(step)), kCompleted);
    // The divisor 2 is worked into the reference kernel, so -1, 0, 1 becomes -0.5, 0, 0.5. One
    // level of difference is allowed, because odd differences end in a half: 5 / 2 = 2.5 is
    // rounded to the even 2 by convertTo, while rounding halves up gives 3.
    const cv::Mat expected = correlate(before, (cv::Mat_<float>(1, 3) << -0.5f, 0.f, 0.5f), true);
    EXPECT_LE(maxDifference(pixels(services.view.image), expected), 1);
}

namespace {

// A step of a registered filter by its class name.
std::unique_ptr<CRegisteredFilterCmd> filterStep(const char *className)
{
    // Hands ownership over to the narrower type. The release happens only when the cast succeeds.
    // Otherwise made still deletes the step and the caller gets a null pointer.
    std::unique_ptr<CCmdObject> made = makeStep(className);
    auto *filter = dynamic_cast<CRegisteredFilterCmd *>(made.get());
    if (filter)
        made.release();
    return std::unique_ptr<CRegisteredFilterCmd>(filter);
}

} // namespace

TEST_F(FilterSteps, ParameterisedFiltersShowTheirValuesAndPassThem)
{
    std::unique_ptr<CRegisteredFilterCmd> lut = filterStep("CCmdLUT");
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->GetParameterText(), QStringLiteral("Brightness 0, Contrast 1, Gamma: 1.00"));
    // Gamma is held in hundredths, so 150 is shown as 1.50.
    lut->SetNumber("gamma", 150);
    EXPECT_EQ(lut->GetParameterText(), QStringLiteral("Brightness 0, Contrast 1, Gamma: 1.50"));
    // The copy has to be taken before the run, which changes the view's image. It then goes
    // through the image library's own operation, so this checks that the values are passed on, not
    // the arithmetic of the filter.
    CImageInfo expected = services.view.image;
    expected.LookupTable(150, 0, 1);
    EXPECT_EQ(run(std::move(lut)), kCompleted);
    EXPECT_EQ(maxDifference(pixels(services.view.image), pixels(expected)), 0);

    std::unique_ptr<CRegisteredFilterCmd> watershed = filterStep("CCmdWatershed");
    ASSERT_NE(watershed, nullptr);
    EXPECT_EQ(watershed->GetParameterText(),
              QStringLiteral("Basins + Lines (regular), Min variation: 20, 4-connected, from bright background, "
                             "ignore background"));
    // Both switches decide how the text begins. With basins alone it starts with "Basins, ", and
    // with neither that part is missing and the text starts with the variation.
    watershed->SetNumber("basins", 1);
    watershed->SetNumber("lines", 0);
    EXPECT_EQ(watershed->GetParameterText().left(8), QStringLiteral("Basins, "));
    watershed->SetNumber("basins", 0);
    EXPECT_EQ(watershed->GetParameterText().left(15), QStringLiteral("Min variation: "));

    EXPECT_EQ(filterStep("CCmdEmboss")->GetParameterText(), QStringLiteral("Direction North, Depth 100"));
    EXPECT_EQ(filterStep("CCmdSharpen")->GetParameterText(), QStringLiteral("Amount=200 Radius=10 Threshold=0"));

    // The emboss of a flat image is mid-grey whatever the direction.
    services.view.image.InitImage(6, 5, RGB(90, 90, 90));
    std::unique_ptr<CRegisteredFilterCmd> embossStep = filterStep("CCmdEmboss");
    // A direction other than the default North is chosen. The expected matrix is given as 5 rows
    // by 6 columns, the reverse of the width and height passed to InitImage.
    embossStep->SetText("direction", QStringLiteral("South-East"));
    EXPECT_EQ(run(std::move(embossStep)), kCompleted);
    EXPECT_EQ(maxDifference(pixels(services.view.image), cv::Mat(5, 6, CV_8UC3, cv::Scalar::all(128))), 0);
}

TEST_F(FilterSteps, ClearImageFillsWithItsColourAndEditsInTheColourDialog)
{
    auto step = std::make_unique<CCmdClearImage>();
    EXPECT_EQ(step->GetParameterText(), QStringLiteral("Color=(255, 255, 255)"));
    // Red is the lowest byte of the colour number, so 0x0000FF is shown as (255, 0, 0). In the
    // matrix below, which stores blue first, the same red is cv::Scalar(0, 0, 255).
    step->SetColour(0x0000FF);
    EXPECT_EQ(step->GetParameterText(), QStringLiteral("Color=(255, 0, 0)"));
    CCmdClearImage &clear = driver.add(std::move(step));
    driver.execute(0);
    EXPECT_EQ(maxDifference(pixels(services.view.image), cv::Mat(9, 12, CV_8UC3, cv::Scalar(0, 0, 255))), 0);

    // Cancel: colour and configured flag unchanged, the edit cancelled.
    driver.answers.clear();
    // The dialog's result is scripted before the edit opens it. The step has already been
    // executed, yet it is still unconfigured after the cancel, so running does not set that flag.
    prompts.expectDialog(QStringLiteral("ColorDialog"), QDialog::Rejected);
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
    EXPECT_EQ(clear.GetColour(), 0x0000FFu);
    EXPECT_FALSE(clear.IsConfigured());

    driver.answers.clear();
    prompts.expectDialog(QStringLiteral("ColorDialog"), QDialog::Accepted,
                         [](QDialog &dialog) { static_cast<QColorDialog &>(dialog).setCurrentColor(QColor(1, 2, 3)); });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCompleted(0,0)")});
    // The picked colour has red 1, green 2 and blue 3, which gives 0x030201 with red in the lowest
    // byte.
    EXPECT_EQ(clear.GetColour(), 0x030201u);
    EXPECT_TRUE(clear.IsConfigured());
}

TEST_F(FilterSteps, RotateTurnsImageAndBitplanesAndKeepsTheShownPlanes)
{
    CBitplaneBuffer planes(12, 9);
    planes.SetBitplaneValue(1, 0, 0x0004, true);
    // The value 5 must come back in the SetSelectedBitplanes(5) call below, which shows that
    // turning the planes does not lose the selection.
    planes.SetSelectedtBitplanes(0x0005);
    // The view only points to this local buffer, so the pointer is set back to null at the end of
    // the test, before the buffer goes away.
    services.view.bitplanes = &planes;
    const cv::Mat before = pixels(services.view.image);
    EXPECT_EQ(run(std::make_unique<CCmdRotate>()), kCompleted);
    cv::Mat turned;
    cv::rotate(before, turned, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(maxDifference(pixels(services.view.image), turned), 0);
    // Width and height have changed places, from 12 x 9 to 9 x 12. Since the width is a new one,
    // the call list ends with an immediate redraw.
    EXPECT_EQ(planes.GetWidth(), 9);
    EXPECT_EQ(planes.GetHeight(), 12);
    EXPECT_EQ(services.view.calls,
              (QStringList{QStringLiteral("SetSelectedBitplanes(5)"), QStringLiteral("DiscardOverlays()"),
                           QStringLiteral("UpdateDisplay(all,0)"), QStringLiteral("RedrawNow()")}));

    // A square image keeps its width: no redraw beyond the refresh.
    services.view.image = testImage(7, 7);
    // The bitplanes are brought to the same 7 x 7 size as the new image before the step turns
    // both.
    planes.Resize(7, 7);
    EXPECT_EQ(run(std::make_unique<CCmdRotate>()), kCompleted);
    EXPECT_FALSE(services.view.calls.contains(QStringLiteral("RedrawNow()")));
    services.view.bitplanes = nullptr;
}

TEST_F(FilterSteps, CropsCutTheRectangleOrTheRegionAndRefuseWhatIsNotThere)
{
    const cv::Mat before = pixels(services.view.image);
    auto crop = std::make_unique<CCmdCrop>();
    EXPECT_EQ(crop->GetParameterText(), QStringLiteral("Crop rectangle(0,0) to (0,0)"));
    crop->SetCropRect(QRect(2, 1, 5, 4));
    // The second corner in the text is the position plus the size, 2 + 5 = 7 and 1 + 4 = 5, so it
    // lies just outside the rectangle. QRect's own right() and bottom() would give 6 and 4.
    EXPECT_EQ(crop->GetParameterText(), QStringLiteral("Crop rectangle(2,1) to (7,5)"));
    EXPECT_EQ(run(std::move(crop)), kCompleted);
    EXPECT_EQ(maxDifference(pixels(services.view.image), before(cv::Rect(2, 1, 5, 4))), 0);
    EXPECT_EQ(services.view.calls,
              (QStringList{QStringLiteral("FitBitplanesToImage()"), QStringLiteral("UpdateDisplay(all,0)"),
                           QStringLiteral("RedrawNow()")}));

    // A rectangle wholly outside the image: cancelled, image unchanged.
    services.view.image = testImage();
    auto outside = std::make_unique<CCmdCrop>();
    outside->SetCropRect(QRect(40, 40, 5, 5));
    EXPECT_EQ(run(std::move(outside)), kCancelled);
    // The image is the restored original, and since this crop left it alone the next one can cut
    // its region from the full 12 x 9 pixels.
    EXPECT_EQ(maxDifference(pixels(services.view.image), before), 0);

    // Crop to the region of interest, which then becomes the whole image.
    services.view.roi = QRect(1, 2, 6, 3);
    EXPECT_EQ(run(std::make_unique<CCmdCropToROI>()), kCompleted);
    EXPECT_EQ(maxDifference(pixels(services.view.image), before(cv::Rect(1, 2, 6, 3))), 0);
    // The old region refers to positions in the larger image, so it is reset ahead of the other
    // calls on the view.
    EXPECT_EQ(services.view.calls.first(), QStringLiteral("ResetROI(0)"));

    // No region: the message, the image unchanged, the run stopped.
    services.view.image = testImage();
    // A default QRect is empty and stands for no region. The message has to be announced before
    // the step runs and shows it.
    services.view.roi = QRect();
    prompts.expectMessage(QStringLiteral("No ROI set, can not crop image!"));
    EXPECT_EQ(run(std::make_unique<CCmdCropToROI>()), kCancelled);
    EXPECT_EQ(maxDifference(pixels(services.view.image), before), 0);
}

TEST_F(FilterSteps, CropEditTakesTheRectangleTheViewCutOut)
{
    CCmdCrop &crop = driver.add<CCmdCrop>();
    // The edit only starts the cropping in the view and already marks the step as configured. The
    // rectangle is taken over later, in OnEditCompleted.
    EXPECT_TRUE(driver.edit(0));
    EXPECT_TRUE(crop.IsConfigured());
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("CropForCommand()")});
    // The fake view is given the result that a user's selection would leave. The step reads it on
    // completion and shows 10 + 100 = 110 and 20 + 200 = 220 as the far corner.
    services.view.lastCrop = QRect(10, 20, 100, 200);
    crop.OnEditCompleted();
    EXPECT_EQ(crop.GetParameterText(), QStringLiteral("Crop rectangle(10,20) to (110,220)"));
    EXPECT_EQ(crop.GetCropType(), CCmdCrop::RectangleCrop);
}

TEST_F(FilterSteps, WhiteBalanceUsesThePointPickedLastInTheView)
{
    auto step = std::make_unique<CCmdAutoWhite>();
    EXPECT_EQ(step->GetName(), QStringLiteral("White balance (ref point) "));
    EXPECT_EQ(step->GetComment(), QStringLiteral("Click on a white pixel in the image to pick up a white sample"));
    CCmdAutoWhite &white = driver.add(std::move(step));
    // No point has been picked yet, so the step works with (0,0).
    driver.execute(0);
    EXPECT_EQ(white.GetParameterText(), QStringLiteral("White sample from point (0,0)"));

    // The first execution may have changed the picture, so the original is put back. The expected
    // image starts from the same pixels.
    services.view.image = testImage();
    services.view.whiteBalanceReference = QPoint(4, 3); // inside the bright square
    CImageInfo expected = testImage();
    expected.WhiteBalance(QPoint(4, 3));
    driver.answers.clear();
    // The step already sits in row 0 of the driver, so it is executed there directly and its
    // answers are cleared by hand.
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
    EXPECT_EQ(white.GetWhitePoint(), QPoint(4, 3));
    EXPECT_EQ(maxDifference(pixels(services.view.image), pixels(expected)), 0);
    // After balancing at it, the reference pixel is neutral.
    const cv::Vec3b neutral = services.view.image.mat().at<cv::Vec3b>(3, 4);
    EXPECT_EQ(neutral[0], neutral[1]);
    EXPECT_EQ(neutral[1], neutral[2]);

    // The edit starts the view's pipette under a box that ends it; the step stays unconfigured.
    services.view.calls.clear();
    driver.answers.clear();
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("OnAutoWhite()")});
    ASSERT_NE(white.GetEditBox(), nullptr);
    EXPECT_FALSE(white.IsConfigured());
    // No answer may arrive yet, because the edit is still open until its box is closed.
    EXPECT_TRUE(driver.answers.isEmpty());
}

TEST_F(FilterSteps, WithoutAViewAFilterStepIsCancelled)
{
    // Checked for a plain filter, a filter with cycles and a step with a class of its own, since
    // each must cancel when there is no view to work on.
    services.withoutView();
    EXPECT_EQ(run(makeStep("CCmdInverse")), kCancelled);
    EXPECT_EQ(run(makeStep("CCmdErode")), kCancelled);
    EXPECT_EQ(run(std::make_unique<CCmdRotate>()), kCancelled);
}

namespace {

// The value object of a filter no code names: two values the dialog offers and one it does not.
class SampleValues : public platform::Serializable
{
public:
    // Lists the stored fields in record order, with 1 as the version of the value object. The keys
    // "level" and "side" are the ones that the registration's parameters use, while "spare" has no
    // parameter.
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1).field("level", level).field("side", side).field("spare", spare);
    }

    int level = 4;
    QString side = QStringLiteral("Left");
    // Its value is never changed in the test, so a record that holds the whole object must end
    // with 3.
    int spare = 3;
};

} // namespace

// A registered filter's step takes its record, dump, parameter text, edit and run from the
// registration and its value object alone: a filter that no code names is stored, read and run by it.
TEST_F(FilterSteps, AStepIsMadeFromItsFilterRegistrationAlone)
{
    using Kind = filterregistry::Parameter::Kind;
    // Builds the same registration twice over, differing only in how the values are stored.
    const auto make = [](filterregistry::StoredAs storedAs) {
        return filterregistry::Filter{
            .step = {.name = "Sample"},
            .dialog = {.objectName = "CSampleDlg", .title = "Sample"},
            .values = filterregistry::ValueObjectOf<SampleValues>(),
            .parameters = {{.key = "level", .label = "Level:", .minimum = 0, .maximum = 9},
                           {.kind = Kind::ChoiceText, .key = "side", .label = "Side:",
                            .choices = {QStringLiteral("Left"), QStringLiteral("Right")}}},
            .storedAs = storedAs,
            .apply = [](CImageInfo &image, const filterregistry::Values &v) {
                // The result depends on the value object: "Right" inverts the image, and other
                // text leaves it alone and returns 1. The test can thus see from the pixels
                // whether the step's values reached the operation.
                return v.text("side") == QLatin1String("Right") ? image.Invert() : 1;
            },
            .parameterText = [](const filterregistry::Values &v) {
                return QStringLiteral("%1 at %2").arg(v.text("side")).arg(v.number("level"));
            }};
    };
    // Describes a step class that exists only in this test, derived from CCmdObject. The same
    // description serves the steps of both storage forms and the edited one.
    const platform::ClassInfo info{"CSampleFilterStep", 0, false, &CCmdObject::staticClassInfo(), {}};
    struct Case
    {
        filterregistry::StoredAs storedAs;
        // Both forms hold level 7 as 07 00 00 00 and then "Right" after its length 05. The whole
        // object adds its own version word in front and the spare value 03 00 00 00 at the end,
        // and the values form has neither.
        QByteArray level; // what follows the base record
    } cases[] = {
        // (its own version word, the value object's, then the object's fields)
        {filterregistry::StoredAs::ParameterObject,
         QByteArray::fromHex("0100" "0100" "07000000" "05") + "Right" + QByteArray::fromHex("03000000")},
        // (its own version word, then the parameters' values alone)
        {filterregistry::StoredAs::Values, QByteArray::fromHex("0100" "07000000" "05") + "Right"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.storedAs));
        const filterregistry::Filter filter = make(c.storedAs);
        auto step = std::make_unique<CRegisteredFilterCmd>(filter, info);
        EXPECT_STREQ(step->classInfo().name, "CSampleFilterStep");
        EXPECT_EQ(step->GetName(), QStringLiteral("Sample"));
        EXPECT_EQ(step->GetParameterText(), QStringLiteral("Left at 4"));
        EXPECT_TRUE(step->NeedsInteractiveEdit());
        step->SetNumber("level", 7);
        step->SetText("side", QStringLiteral("Right"));
        step->SetNumber("none", 3); // no such value: nothing changes

        stepbytes::BaseRecord base;
        base.name = QStringLiteral("Sample");
        // The base record is written by the test helper and the rest comes from the table, so the
        // step's own writing code has no part in the expected bytes.
        const QByteArray expected = stepbytes::write([&](platform::Archive &a) { base.write(a); }) + c.level;
        EXPECT_EQ(stepbytes::write([&](platform::Archive &a) { step->serialize(a); }).toHex(' '), expected.toHex(' '));

        // This step starts with the defaults "Left" and 4, so the texts "Right" and 7 seen below
        // can only come from the archive.
        CRegisteredFilterCmd read(filter, info);
        platform::Archive archive(expected);
        read.serialize(archive);
        EXPECT_TRUE(archive.atEnd());
        // The entries before the ninth are skipped. What remains must be exactly the two
        // parameters, so the spare value does not appear here even when the record stores it.
        EXPECT_EQ(read.Dump().mid(8), (QStringList{QStringLiteral("level=7"), QStringLiteral("side=Right")}));
        EXPECT_EQ(read.GetParameterText(), QStringLiteral("Right at 7"));

        // It runs the registration's operation with its values.
        const CImageInfo before = testImage();
        services.view.image = before;
        CImageInfo expectedImage = before;
        // The step has "Right" as its side, which is why the expected image is the inverted one.
        expectedImage.Invert();
        EXPECT_EQ(run(std::move(step)), kCompleted);
        EXPECT_EQ(maxDifference(pixels(services.view.image), pixels(expectedImage)), 0);
    }

    // Edited on the image in the registration's dialog: OK takes its values, Cancel keeps the step's.
    const filterregistry::Filter filter = make(filterregistry::StoredAs::Values);
    CRegisteredFilterCmd step(filter, info);
    // The slider is found by the parameter's key and moved while the scripted dialog is open. The
    // step starts at level 4, so the 2 read afterwards shows that accepting took over the dialog's
    // value.
    prompts.expectDialog(QStringLiteral("CSampleDlg"), QDialog::Accepted, [](QDialog &dialog) {
        static_cast<CFilterParameterDlg &>(dialog).GetTrackbar("level")->setValue(2);
    });
    step.EditOnImage(platform::WindowHandle());
    EXPECT_EQ(step.GetNumber("level"), 2);
    prompts.expectDialog(QStringLiteral("CSampleDlg"), QDialog::Rejected, [](QDialog &dialog) {
        static_cast<CFilterParameterDlg &>(dialog).GetTrackbar("level")->setValue(6);
    });
    step.EditOnImage(platform::WindowHandle());
    // The rejected dialog was moved to 6, but the step still has the 2 from the accepted one, so
    // the dialog's changes do not reach the step before it is accepted.
    EXPECT_EQ(step.GetNumber("level"), 2);
}
