/*
 * Reads a rendered picture back from GL and compares it with a stored PNG. Pictures are kept top
 * row first, as PNG has them, so readPicture turns GL's rows over and Picture::at turns a GL-style
 * y back. The comparison first writes the actual picture to the output folder, so a mismatch
 * leaves something to look at, and then allows a limited share of pixels to be off.
 */
#include "tests/velmar/engine/graphics/GoldenImage.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "velmar/io/images/PngCodec.h"

namespace {

// A file that cannot be opened gives an empty vector; the decoding step is where that shows up as
// a failure.
std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

// The position must lie inside the picture, as nothing is checked here. In a 4 x 3 picture, at(1,
// 0) is in the last stored row: (2 * 4 + 1) * 4 = byte 36.
std::vector<uint8_t> Picture::at(int x, int yFromBottom) const
{
    const size_t i = (static_cast<size_t>(height - 1 - yFromBottom) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)) * 4;
    return std::vector<uint8_t>(rgba.begin() + static_cast<std::ptrdiff_t>(i),
                                rgba.begin() + static_cast<std::ptrdiff_t>(i + 4));
}

// Reads from the framebuffer bound for reading, so bind the wanted one first. The pack alignment
// of 1 stays set afterwards.
Picture readPicture(int width, int height)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(frame.size());
    // GL's first row is the bottom one.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row), row,
                    picture.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row));
    return picture;
}

::testing::AssertionResult matchesGoldenImage(const Picture& picture, const std::string& goldenFile,
                                              const std::string& actualFile, int tolerance, int outlierShare)
{
    // Written opaque, as the screen shows it: blending leaves the target's
    // alpha below 1 where translucent items were drawn.
    std::vector<uint8_t> opaque = picture.rgba;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    std::vector<uint8_t> png;
    if (!encodePngRgba(opaque.data(), picture.width, picture.height, png))
        return ::testing::AssertionFailure() << "the picture of " << picture.width << "x" << picture.height
                                             << " cannot be encoded";
    const std::string actualPath = std::string(CV_TEST_OUTPUT_DIR) + actualFile;
    std::error_code folderError;
    std::filesystem::create_directories(CV_TEST_OUTPUT_DIR, folderError);
    if (folderError || !writeBytes(actualPath, png))
        return ::testing::AssertionFailure() << "cannot write " << actualPath;
    // Having the variable set is enough, whatever its value. The golden file is then replaced
    // before it is read, so the comparison runs against the picture just written.
    if (std::getenv("CV_UPDATE_GOLDEN") != nullptr && !writeBytes(goldenFile, png))
        return ::testing::AssertionFailure() << "cannot write " << goldenFile;

    const std::vector<uint8_t> goldenBytes = readBytes(goldenFile);
    PngImage golden;
    std::string error;
    if (!decodePng(goldenBytes.data(), goldenBytes.size(), golden, &error))
        return ::testing::AssertionFailure() << goldenFile << ": " << error;
    if (golden.width != picture.width || golden.height != picture.height || golden.channels != 4)
        return ::testing::AssertionFailure() << goldenFile << " is " << golden.width << "x" << golden.height << " with "
                                             << golden.channels << " channels, the picture " << picture.width << "x"
                                             << picture.height << " RGBA";
    int outliers = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        bool off = false;
        // Alpha is left out: the golden file was written opaque, while the picture still has the
        // target's own alpha. A pixel counts once, however many of its channels are off.
        for (size_t c = 0; c < 3; ++c)
            off = off || std::abs(int(picture.rgba[i + c]) - int(golden.pixels[i + c])) > tolerance;
        outliers += off ? 1 : 0;
    }
    // One pixel in outlierShare may differ, rounded down: 64 * 64 / 1000 allows 4, and a picture
    // with fewer pixels than the share allows none. The share must not be 0.
    const int allowed = picture.width * picture.height / outlierShare;
    if (outliers > allowed)
        return ::testing::AssertionFailure() << outliers << " pixels differ from " << goldenFile << " (at most "
                                             << allowed << " may); see " << actualPath;
    return ::testing::AssertionSuccess();
}
