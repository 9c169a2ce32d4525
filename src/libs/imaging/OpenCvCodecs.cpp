/*
 * Each reading or writing call fetches one table of functions and forwards its arguments through
 * it. The table comes from a shared module that the first such call opens. Without a table the
 * calls return an empty image or false. isLoaded only asks the dynamic linker what is mapped, so
 * it never causes the load.
 */
#include "libs/imaging/OpenCvCodecs.h"

#include "libs/imaging/codecs/OpenCvCodecsTable.h"

#include <QtGlobal>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace opencvcodecs {
namespace {

using detail::Table;

// The module is found on the run path that the build gives every program linking this library.
constexpr const char *kModule = "liblumaxis_opencv_codecs.so";

const Table *load()
{
    // RTLD_NOW resolves every function at once, so a missing one fails here, where it is handled,
    // and not in a later call.
    void *handle = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCritical("Image files cannot be read or written: %s", dlerror());
        return nullptr;
    }
    using Entry = const Table *(*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, LUMAXIS_OPENCV_CODECS_SYMBOL));
    const Table *table = entry ? entry() : nullptr;
    // The version is compared before any other entry is used, since a table laid out differently
    // would be called through the wrong pointers.
    if (!table || table->version != detail::kTableVersion) {
        qCritical("Image files cannot be read or written: %s is not the module of this program", kModule);
        return nullptr;
    }
    return table;
}

const Table *codecs()
{
    // Initialised once even when several threads arrive together. A null result is kept as well,
    // so a failed load is not tried again.
    static const Table *const table = load();
    return table;
}

} // namespace

cv::Mat imread(const std::string &path, int flags)
{
    const Table *table = codecs();
    return table ? table->imread(path, flags) : cv::Mat();
}

bool imwrite(const std::string &path, cv::InputArray image, const std::vector<int> &parameters)
{
    const Table *table = codecs();
    return table && table->imwrite(path, image, parameters);
}

cv::Mat imdecode(cv::InputArray buffer, int flags, cv::Mat *dst)
{
    const Table *table = codecs();
    return table ? table->imdecode(buffer, flags, dst) : cv::Mat();
}

bool imencode(const std::string &extension, cv::InputArray image, std::vector<uchar> &buffer,
              const std::vector<int> &parameters)
{
    const Table *table = codecs();
    return table && table->imencode(extension, image, buffer, parameters);
}

bool isLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libopencv_imgcodecs"))
                *static_cast<bool *>(data) = true;
            return 0;
        },
        &found);
    return found;
}

} // namespace opencvcodecs
