/*
 * Measures every feature of each object in a fixed scene and prints the object count, then one
 * line per object: label, pixel count and its values.
 */
#include "ObjectFeatureScene.h"

#include <cstdio>

// Writes the fixture of BlobAnalysisTest.EveryObjectFeatureOfASceneIsTheStoredValue (README.md).
int main()
{
    const objectfeaturescene::Scene scene = objectfeaturescene::make();
    BlobLabelling objects;
    objects.label(scene.mask, 8, QPoint(0, 0));
    const auto measured = measureObjects(objects, AllObjectFeatures, scene.calibration, &scene.image);
    std::printf("%zu\n", measured.size());
    for (const auto &m : measured) {
        std::printf("%d %d", m.label, m.pixelCount);
        // %a prints a double exactly, without decimal rounding.
        for (double v : m.values)
            std::printf(" %a", v);
        std::printf("\n");
    }
}
