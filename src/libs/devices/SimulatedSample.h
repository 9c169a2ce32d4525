#pragma once

#include <QFuture>

#include <functional>
#include <memory>

namespace cv {
class Mat;
}

// The specimen images of the simulated microscope: a polished and etched metal section (grains
// with dark boundaries and inclusions), made procedurally. A specimen is made once per side and seed,
// on a worker thread, and shared by every camera that shows it for the rest of the process.
namespace simulatedsample {

using Pixels = std::shared_ptr<const cv::Mat>;

// Starts making the specimen unless it is made or being made; its future either way.
QFuture<Pixels> request(int side, unsigned seed);
// Non-zero once the specimen is there.
bool isReady(int side, unsigned seed);
// The specimen, made here and now (waiting for the worker) when it is not there yet.
Pixels get(int side, unsigned seed);

// Makes a specimen image: CV_8UC3, side pixels square; the same side and seed give the same image.
// Once the application object is being destroyed, a specimen not yet made is abandoned: the result is
// empty, so that the program's end does not wait seconds for it.
cv::Mat make(int side, unsigned seed);

// How the worker makes a specimen: make, unless tests put their own maker in (a cheaper specimen,
// or one that holds the worker until the test lets it go); an empty maker restores make. Returns the
// maker it replaces. Specimens made before stay.
using Maker = std::function<cv::Mat(int side, unsigned seed)>;
Maker setMaker(Maker maker);

} // namespace simulatedsample
