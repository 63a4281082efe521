#pragma once

#include <string>
#include <vector>

// Pages a person can look at: for every texture of the resources, a PNG with
// the whole texture (its frames outlined) over a checkerboard and, below it,
// each named frame or sheet cell enlarged with its name or number. Frames
// come from the atlas frame list the texture generator writes.
class ContactSheet {
public:
    // Writes "<output>/<texture file>.png" for each texture of the resource
    // folder; the names of the pages written go to *pages. False, with the
    // reasons in *errors, when a texture, the frame list or the label font
    // cannot be read or a page cannot be written (the other pages are still written).
    static bool writeTexturePages(const std::string& resourceDir, const std::string& outputDir, std::vector<std::string>* pages,
                                  std::vector<std::string>* errors);
};
