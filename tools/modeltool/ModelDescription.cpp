/*
 * Turns a JSON model description into the engine's binary model and an XML descriptor. Parsing
 * fills a ModelSource; building checks it, generates the descriptor and parses that text back into
 * the collection, then makes each mesh from a box, quad, round shape or explicit triangles.
 * Positions are stored as offset + value * scale, with a copy per stored frame when a mesh moves
 * or turns. Building depends on order: frame table, meshes, render objects, materials, then
 * geometry. A failure returns false with a message, and the output may by then be partly filled.
 */
#include "tools/modeltool/ModelDescription.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataReaders.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelDescriptor.h"
#include "velmar/io/models/ModelFormat.h"
#include "velmar/io/models/ModelIndices.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// The items of a list under key: the node itself, then its numbered elements.
std::vector<const Data*> items(const Data& parent, const char* key)
{
    std::vector<const Data*> out;
    auto found = parent.children.find(key);
    if (found == parent.children.end())
        return out;
    // The node counts as the first item, so a key with a single value reads as a list of one, and
    // a missing key as an empty list.
    out.push_back(&found->second);
    for (const auto& element : found->second.elements)
        out.push_back(&element.second);
    return out;
}

// Looks the key up without creating it. The pointer leads into the parent's own map, so it lasts
// no longer than the parent does.
const Data* childOf(const Data& parent, const char* key)
{
    auto found = parent.children.find(key);
    return found == parent.children.end() ? nullptr : &found->second;
}

// A missing key gives an empty vector, which buildMesh takes as "not given" for motion and turn.
std::vector<float> floats(const Data& parent, const char* key)
{
    std::vector<float> out;
    for (const Data* item : items(parent, key))
        out.push_back(item->floatValue);
    return out;
}

// The fallback covers a missing key alone. A key that is present gives its node's floatValue,
// whatever the node holds; the integer and text readers below work the same way.
float number(const Data& parent, const char* key, float fallback)
{
    const Data* node = childOf(parent, key);
    return node ? node->floatValue : fallback;
}

int32_t integer(const Data& parent, const char* key, int32_t fallback)
{
    const Data* node = childOf(parent, key);
    return node ? node->intValue : fallback;
}

std::string text(const Data& parent, const char* key, const std::string& fallback = std::string())
{
    const Data* node = childOf(parent, key);
    return node ? node->text : fallback;
}

// A missing key succeeds and leaves the target as it was, so the defaults of the mesh survive. Any
// count other than three is an error, and then the target is not touched either.
bool readVector(const Data& parent, const char* key, float out[3], std::string& error)
{
    if (!childOf(parent, key))
        return true;
    std::vector<float> values = floats(parent, key);
    if (values.size() != 3) {
        error = std::string("\"") + key + "\" needs three numbers";
        return false;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = values[size_t(i)];
    return true;
}

// Text as an XML element's content: the reader takes no entities, so only
// text without markup characters can be written.
bool plainText(const std::string& value)
{
    return value.find_first_of("<>&") == std::string::npos;
}

// The value goes in without escaping, so markup characters have to be refused beforehand, as
// buildModelCollection does through plainText.
void element(std::string& xml, const std::string& indent, const std::string& name, const std::string& value)
{
    xml += indent + "<" + name + ">" + value + "</" + name + ">\n";
}

// Nine significant digits are enough for a float to read back as the same value; 0.1f, for
// example, is written as 0.100000001.
std::string number(float value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

// The match is exact, including case and spaces. An unknown name gives -1, which
// parseModelDescription turns into an error.
int mapSlotOfName(const std::string& name)
{
    static const char* const names[] = {"Diffuse Color", "Bump", "Normal", "Specular Level", "Reflection",
                                        "Glossiness"};
    for (int i = 0; i < 6; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// The working vertex of the shapes, in model units. Quantising and packing into bytes wait until
// buildMesh.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Adds four vertices of its own for each quad, so neighbouring faces share none and keep hard
// edges with flat normals. The corners must come in counter-clockwise order as seen from the side
// the normal points to.
void addQuad(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, const float corners[4][3],
             const float normal[3])
{
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    uint32_t first = static_cast<uint32_t>(vertices.size());
    for (int c = 0; c < 4; ++c) {
        Vertex v;
        std::memcpy(v.position, corners[c], sizeof v.position);
        std::memcpy(v.normal, normal, sizeof v.normal);
        std::memcpy(v.uv, uv[c], sizeof v.uv);
        vertices.push_back(v);
    }
    // Two triangles along the diagonal from corner 0 to corner 2. With 8 vertices already present,
    // the indices are 8, 9, 10 and 8, 10, 11.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        indices.push_back(first + i);
}

// Six quads, one for each sign of each axis, which makes 24 vertices and 36 indices.
void boxGeometry(const ModelSourceMesh& mesh, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices)
{
    float h[3] = {mesh.size[0] * 0.5f, mesh.size[1] * 0.5f, mesh.size[2] * 0.5f};
    const float* c = mesh.centre;
    // Each face counter-clockwise seen from outside.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // Taking the next two axes in cyclic order makes u cross v point along the positive
            // axis, so the corner order below is counter-clockwise for the positive face.
            int u = (axis + 1) % 3;
            int v = (axis + 2) % 3;
            float corners[4][3];
            static const int su[4] = {-1, 1, 1, -1};
            static const int sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = c[axis] + float(sign) * h[axis];
                // Multiplying by the sign mirrors the corners of the negative face along u, which
                // reverses their order so that this face too is counter-clockwise from outside.
                p[u] = c[u] + float(su[k]) * h[u] * float(sign);
                p[v] = c[v] + float(sv[k]) * h[v];
                std::memcpy(corners[k], p, sizeof p);
            }
            float normal[3] = {0, 0, 0};
            normal[axis] = float(sign);
            addQuad(vertices, indices, corners, normal);
        }
    }
}

// A flat rectangle facing +z at the centre's depth. The third size is not used.
void quadGeometry(const ModelSourceMesh& mesh, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices)
{
    float hx = mesh.size[0] * 0.5f;
    float hy = mesh.size[1] * 0.5f;
    const float* c = mesh.centre;
    float corners[4][3] = {{c[0] - hx, c[1] - hy, c[2]},
                           {c[0] + hx, c[1] - hy, c[2]},
                           {c[0] + hx, c[1] + hy, c[2]},
                           {c[0] - hx, c[1] + hy, c[2]}};
    float normal[3] = {0, 0, 1};
    addQuad(vertices, indices, corners, normal);
}

// Triangles of the round shapes are laid out in a frame whose y is the
// shape's axis; this turns one such point into the mesh's own axes (a cyclic
// swap of axes, so the handedness stays).
void placeOnAxis(const ModelSourceMesh& mesh, const float local[3], float out[3], bool isDirection)
{
    // For axis x, the local point (1, 2, 3) becomes (2, 3, 1) before the centre is added. Anything
    // other than x or z counts as y, which leaves the order unchanged.
    int a = mesh.axis == 'x' ? 0 : mesh.axis == 'z' ? 2 : 1;
    out[a] = local[1];
    out[(a + 1) % 3] = local[2];
    out[(a + 2) % 3] = local[0];
    // Directions such as normals must not be shifted by the centre.
    if (!isDirection)
        for (int i = 0; i < 3; ++i)
            out[i] += mesh.centre[i];
}

// The mesh's half sizes in the shape's frame: a round shape's size gives its
// length along its axis second, whatever the axis, and its two widths across.
void axisHalfSizes(const ModelSourceMesh& mesh, float half[3])
{
    // The halves stay in the shape's frame and placeOnAxis does the swap later. A size of 2, 6, 4
    // with axis x therefore ends up 6 long in x, 4 wide in y and 2 wide in z.
    for (int i = 0; i < 3; ++i)
        half[i] = mesh.size[i] * 0.5f;
}

// Collects vertices and triangles for the round shapes, which work in local coordinates with y as
// the axis. It holds references to the caller's vectors and owns nothing, so it must not outlive
// them.
struct RoundBuilder {
    const ModelSourceMesh& mesh;
    std::vector<Vertex>& vertices;
    std::vector<uint32_t>& indices;

    // Places the point and its normal in the mesh's axes and returns the new vertex's index. The
    // normal may have any length, since it is scaled to 1 here; a zero normal stays zero instead
    // of dividing by zero.
    uint32_t vertex(const float local[3], const float localNormal[3], float u, float v)
    {
        Vertex out{};
        placeOnAxis(mesh, local, out.position, false);
        float n[3];
        placeOnAxis(mesh, localNormal, n, true);
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i)
            out.normal[i] = length > 0.0f ? n[i] / length : 0.0f;
        out.uv[0] = u;
        out.uv[1] = v;
        vertices.push_back(out);
        return static_cast<uint32_t>(vertices.size() - 1);
    }

    // Wound counter-clockwise seen from the side the vertex normals face.
    void triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const float* p = vertices[a].position;
        const float* q = vertices[b].position;
        const float* r = vertices[c].position;
        float e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        float e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // Sums the dot products of the face normal with the three vertex normals. A negative sum
        // means the triangle faces away from them, so b and c are swapped; zero keeps the given
        // order. Callers need not care about winding, but the three vertices must already be added
        // with their normals.
        float facing = 0.0f;
        for (uint32_t k : {a, b, c})
            for (int i = 0; i < 3; ++i)
                facing += n[i] * vertices[k].normal[i];
        indices.push_back(a);
        indices.push_back(facing < 0.0f ? c : b);
        indices.push_back(facing < 0.0f ? b : c);
    }

    // A fan around a centre vertex, flat at height y. The rim has vertices of its own because its
    // normals point along the axis, unlike those of the side. With 12 segments this adds 14
    // vertices and 12 triangles.
    void cap(float y, float sign, const float half[3], int segments)
    {
        const float up[3] = {0.0f, sign, 0.0f};
        const float middle[3] = {0.0f, y, 0.0f};
        uint32_t centre = vertex(middle, up, 0.5f, 0.5f);
        // The last step repeats the position of the first, which closes the fan without wrapping
        // an index.
        for (int i = 0; i <= segments; ++i) {
            float angle = 6.28318531f * float(i) / float(segments);
            float p[3] = {half[0] * std::cos(angle), y, half[2] * std::sin(angle)};
            uint32_t index = vertex(p, up, 0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
            if (i > 0)
                triangle(centre, index - 1, index);
        }
    }
};

// Shared by the sides and the caps, so that their rims meet at the same points.
const int roundSegments = 12;

// Builds the side as columns of a low and a high vertex, then the two caps. The thirteenth column
// repeats the first position so that the texture coordinate can run on to 1. The whole shape has
// 54 vertices and 48 triangles.
void cylinderGeometry(const ModelSourceMesh& mesh, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices)
{
    RoundBuilder b{mesh, vertices, indices};
    float half[3];
    axisHalfSizes(mesh, half);
    for (int i = 0; i <= roundSegments; ++i) {
        float angle = 6.28318531f * float(i) / float(roundSegments);
        float c = std::cos(angle), s = std::sin(angle);
        // Dividing by the half widths gives the true normal of an oval side, not just the
        // direction from the axis. With half widths 2 and 1 at 45 degrees it is about (0.45, 0,
        // 0.89) once scaled to length 1. A zero width drops that component.
        float normal[3] = {half[0] > 0.0f ? c / half[0] : 0.0f, 0.0f, half[2] > 0.0f ? s / half[2] : 0.0f};
        float low[3] = {half[0] * c, -half[1], half[2] * s};
        float high[3] = {half[0] * c, half[1], half[2] * s};
        uint32_t l = b.vertex(low, normal, float(i) / float(roundSegments), 0.0f);
        uint32_t h = b.vertex(high, normal, float(i) / float(roundSegments), 1.0f);
        if (i > 0) {
            // Each column adds two vertices, so l - 2 and h - 2 are the low and high vertex of the
            // column before. Adding a vertex between these calls would break that.
            b.triangle(l - 2, l, h);
            b.triangle(l - 2, h, h - 2);
        }
    }
    b.cap(half[1], 1.0f, half, roundSegments);
    b.cap(-half[1], -1.0f, half, roundSegments);
}

// Each side triangle has three vertices of its own, the tip included, so the sides are
// flat-shaded. With the cap at the base this makes 50 vertices and 24 triangles.
void coneGeometry(const ModelSourceMesh& mesh, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices)
{
    RoundBuilder b{mesh, vertices, indices};
    float half[3];
    axisHalfSizes(mesh, half);
    const float tip[3] = {0.0f, half[1], 0.0f};
    for (int i = 0; i < roundSegments; ++i) {
        float a0 = 6.28318531f * float(i) / float(roundSegments);
        float a1 = 6.28318531f * float(i + 1) / float(roundSegments);
        float p0[3] = {half[0] * std::cos(a0), -half[1], half[2] * std::sin(a0)};
        float p1[3] = {half[0] * std::cos(a1), -half[1], half[2] * std::sin(a1)};
        // The face normal of the side triangle.
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {tip[0] - p0[0], tip[1] - p0[1], tip[2] - p0[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The angle halfway along the base edge gives the outward direction of this side. A normal
        // that points against it is reversed, and the winding then follows from the normal.
        float mid = (a0 + a1) * 0.5f;
        if (n[0] * std::cos(mid) + n[2] * std::sin(mid) < 0.0f)
            for (float& value : n)
                value = -value;
        uint32_t i0 = b.vertex(p0, n, 0.0f, 0.0f);
        uint32_t i1 = b.vertex(p1, n, 1.0f, 0.0f);
        uint32_t it = b.vertex(tip, n, 0.5f, 1.0f);
        b.triangle(i0, i1, it);
    }
    b.cap(-half[1], -1.0f, half, roundSegments);
}

// A grid of 9 rows by 13 columns from the top pole to the bottom one, 117 vertices in all. Each
// pole is a full row of vertices at one position, which lets the texture coordinate vary along it.
void sphereGeometry(const ModelSourceMesh& mesh, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices)
{
    RoundBuilder b{mesh, vertices, indices};
    float half[3];
    axisHalfSizes(mesh, half);
    const int rings = 8;
    uint32_t first = static_cast<uint32_t>(vertices.size());
    for (int j = 0; j <= rings; ++j) {
        float phi = 3.14159265f * float(j) / float(rings);
        for (int i = 0; i <= roundSegments; ++i) {
            float theta = 6.28318531f * float(i) / float(roundSegments);
            float unit[3] = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            float p[3] = {half[0] * unit[0], half[1] * unit[1], half[2] * unit[2]};
            float n[3];
            // As on the cylinder, dividing by the half sizes gives the normal of a stretched
            // sphere; its length is corrected when the vertex is added.
            for (int k = 0; k < 3; ++k)
                n[k] = half[k] > 0.0f ? unit[k] / half[k] : 0.0f;
            b.vertex(p, n, float(i) / float(roundSegments), float(j) / float(rings));
        }
    }
    // A row holds one vertex more than there are segments, because the seam is doubled.
    uint32_t row = roundSegments + 1;
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < roundSegments; ++i) {
            uint32_t a = first + uint32_t(j) * row + uint32_t(i);
            // Next to a pole, one triangle of each grid cell would have two corners at the same
            // position. Those are left out, so 168 triangles remain of 192.
            if (j > 0)
                b.triangle(a, a + 1, a + row + 1);
            if (j < rings - 1)
                b.triangle(a, a + row + 1, a + row);
        }
    }
}

}  // namespace

// Turns a point in place about the pivot, first about x, then y, then z, each about the fixed
// axes. The order matters when more than one angle is set. A turn of 90 about x carries (0, -1, 0)
// to (0, 0, -1) with the pivot at the origin.
void turnPoint(const float degrees[3], const float pivot[3], float p[3])
{
    float v[3] = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
    const float toRadians = 3.14159265f / 180.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float angle = degrees[axis] * toRadians;
        // An exact zero is skipped, so an axis without a turn leaves the coordinates bit for bit
        // as they were.
        if (angle == 0.0f)
            continue;
        float c = std::cos(angle), s = std::sin(angle);
        int u = (axis + 1) % 3, w = (axis + 2) % 3;
        float nu = v[u] * c - v[w] * s;
        float nw = v[u] * s + v[w] * c;
        // Both new values are worked out before either is stored, since each needs both old ones.
        v[u] = nu;
        v[w] = nw;
    }
    for (int i = 0; i < 3; ++i)
        p[i] = v[i] + pivot[i];
}

namespace {

// Takes the vertices and triangles as given and works out the normals. The output vectors must
// start empty, because the indices are copied without an offset. After a failure they may hold
// part of the mesh.
bool explicitGeometry(const ModelSourceMesh& mesh, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices,
                      std::string& error)
{
    if (mesh.positions.size() % 3 != 0 || mesh.indices.size() % 3 != 0) {
        error = "mesh " + mesh.name + ": positions and indices come in threes";
        return false;
    }
    size_t count = mesh.positions.size() / 3;
    if (!mesh.uvs.empty() && mesh.uvs.size() != count * 2) {
        error = "mesh " + mesh.name + ": two texture coordinates per vertex";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        Vertex v{};
        std::memcpy(v.position, &mesh.positions[i * 3], sizeof v.position);
        if (!mesh.uvs.empty())
            std::memcpy(v.uv, &mesh.uvs[i * 2], sizeof v.uv);
        vertices.push_back(v);
    }
    for (uint32_t index : mesh.indices) {
        // A negative index in the description has become a very large unsigned number by now, so
        // this one test catches it too.
        if (index >= count) {
            error = "mesh " + mesh.name + ": index beyond its vertices";
            return false;
        }
        indices.push_back(index);
    }
    // Face normals, summed per vertex.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const float* a = vertices[indices[t]].position;
        const float* b = vertices[indices[t + 1]].position;
        const float* d = vertices[indices[t + 2]].position;
        float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The cross product is as long as twice the triangle's area, so larger triangles weigh
        // more in a shared vertex's normal.
        for (size_t k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                vertices[indices[t + k]].normal[i] += n[i];
    }
    for (Vertex& v : vertices) {
        // A vertex that no triangle uses has a zero sum and keeps a zero normal.
        float length = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        for (float& value : v.normal)
            value = length > 0.0f ? value / length : 0.0f;
    }
    return true;
}

// Maps -1 to 1 onto -127 to 127, so 0.5 becomes 64. Values outside are clamped before the cast,
// which could not represent them.
int8_t normalByte(float value)
{
    float scaled = std::round(value * 127.0f);
    return static_cast<int8_t>(scaled > 127.0f ? 127.0f : (scaled < -127.0f ? -127.0f : scaled));
}

// Model units to stored units. With offset 0 and scale 100, a value of 1.5 is stored as 150 and
// 400 is clamped to 32767. Clamping flattens the shape without an error, so the scale has to suit
// the model's size.
int16_t quantised(float value, const ModelSource& source)
{
    float stored = std::round(source.quantOffset + value * source.quantScale);
    if (stored > 32767.0f)
        return 32767;
    if (stored < -32768.0f)
        return -32768;
    return static_cast<int16_t>(stored);
}

// Names other than "byte" and "int" fall back to the 16-bit type without an error.
uint32_t indexTypeOf(const std::string& name)
{
    if (name == "byte")
        return 5121;
    if (name == "int")
        return 5125;
    return 5123;
}

// Fills one mesh; the collection's frame table and materials exist.
bool buildMesh(const ModelSource& source, const ModelSourceMesh& wanted, Vqb2Collection& collection, VelmarModel& mesh,
               std::string& error)
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    if (wanted.shape == "box") {
        boxGeometry(wanted, vertices, indices);
    } else if (wanted.shape == "quad") {
        quadGeometry(wanted, vertices, indices);
    } else if (wanted.shape == "triangles") {
        if (!explicitGeometry(wanted, vertices, indices, error))
            return false;
    } else if (wanted.shape == "cylinder") {
        cylinderGeometry(wanted, vertices, indices);
    } else if (wanted.shape == "cone") {
        coneGeometry(wanted, vertices, indices);
    } else if (wanted.shape == "sphere") {
        sphereGeometry(wanted, vertices, indices);
    } else {
        error = "mesh " + wanted.name + ": unknown shape " + wanted.shape;
        return false;
    }
    if (wanted.material < 0 || size_t(wanted.material) >= collection.materials.size()) {
        error = "mesh " + wanted.name + ": no such material";
        return false;
    }
    // The highest index is one less than the vertex count, so 256 vertices still fit a byte index.
    // Checking here ensures that the copy below drops nothing but zero bytes.
    uint32_t indexType = indexTypeOf(wanted.indexType);
    uint64_t limit = indexType == 5121 ? 256 : indexType == 5123 ? 65536 : (uint64_t(1) << 32);
    if (vertices.size() > limit) {
        error = "mesh " + wanted.name + ": too many vertices for its index type";
        return false;
    }

    int32_t stored = collection.storedFrameCount;
    size_t count = vertices.size();
    mesh.name = wanted.name;
    mesh.material = collection.materials[size_t(wanted.material)].get();
    mesh.vertexCount = static_cast<uint32_t>(count);

    IndexBuffer& indexBuffer = *mesh.indexBuffer;
    // The triangle count and index type are set before storage is asked for, and an empty mesh
    // asks for none.
    indexBuffer.setTriangles(true, nullptr, 0, 0, static_cast<int>(indices.size() / 3), indexType);
    if (!indices.empty()) {
        auto* data = static_cast<uint8_t*>(indexBuffer.allocate());
        uint32_t size = indexElementSize(indexType);
        for (size_t i = 0; i < indices.size(); ++i)
            std::memcpy(data + i * size, &indices[i], size);  // little-endian: the low bytes
    }

    // Motion and turn each hold three numbers per stored frame, so with 4 stored frames a list
    // must have 12. An empty list means no such movement.
    if (!wanted.motion.empty() && wanted.motion.size() != size_t(stored) * 3) {
        error = "mesh " + wanted.name + ": motion needs x, y, z per stored frame";
        return false;
    }
    if (!wanted.turn.empty() && wanted.turn.size() != size_t(stored) * 3) {
        error = "mesh " + wanted.name + ": turn needs x, y, z degrees per stored frame";
        return false;
    }
    bool animated = !wanted.motion.empty() || !wanted.turn.empty();
    // A mesh that neither moves nor turns stores its positions once, and the stored frames share
    // them.
    uint16_t positionFrames = static_cast<uint16_t>(animated ? stored : 1);
    bool floats = wanted.positionType == "float";
    VertexAttributeArray& positions =
        mesh.createStream(StreamPosition, floats ? 5126 : 5122, 3, positionFrames, &collection.frameTable);
    positions.setVertexCountAndFrames(mesh.vertexCount);
    std::vector<float> lo(size_t(positionFrames) * 3, 0.0f), hi(size_t(positionFrames) * 3, 0.0f);
    for (uint16_t f = 0; f < positionFrames; ++f) {
        for (size_t v = 0; v < count; ++v) {
            float storedValue[3];
            // The turn comes first and the motion is added afterwards, so the pivot is given in
            // the coordinates of the unmoved mesh.
            float placed[3] = {vertices[v].position[0], vertices[v].position[1], vertices[v].position[2]};
            if (!wanted.turn.empty())
                turnPoint(&wanted.turn[size_t(f) * 3], wanted.pivot, placed);
            for (int i = 0; i < 3; ++i) {
                float value = placed[i] + (wanted.motion.empty() ? 0.0f : wanted.motion[size_t(f) * 3 + size_t(i)]);
                if (floats) {
                    // Float positions get the same offset and scale as the short ones, but no
                    // rounding or clamping. Both kinds can then be read back, and their bounds
                    // converted, in the same way.
                    storedValue[i] = source.quantOffset + value * source.quantScale;
                    std::memcpy(positions.getData() + ((size_t(f) * count + v) * 3 + size_t(i)) * 4, &storedValue[i], 4);
                } else {
                    int16_t q = quantised(value, source);
                    storedValue[i] = q;
                    // Frames follow one another, each with its vertices in order. For 24 vertices,
                    // the y of vertex 2 in frame 1 is value (24 + 2) * 3 + 1 = 79, at byte 158.
                    std::memcpy(positions.getData() + ((size_t(f) * count + v) * 3 + size_t(i)) * 2, &q, 2);
                }
                // The extremes are taken from the stored values, after rounding and clamping, so
                // they bound what is really in the stream. The first vertex of each frame sets
                // both; a mesh without vertices leaves them at 0.
                float& l = lo[size_t(f) * 3 + size_t(i)];
                float& h = hi[size_t(f) * 3 + size_t(i)];
                if (v == 0 || storedValue[i] < l)
                    l = storedValue[i];
                if (v == 0 || storedValue[i] > h)
                    h = storedValue[i];
            }
        }
    }
    // Maps each stored frame to the copy of the positions it uses: its own when animated,
    // otherwise copy 0.
    for (int32_t k = 0; k < stored; ++k)
        positions.getKeyMap()[k] = static_cast<uint16_t>(animated ? k : 0);
    mesh.geometry->addAttributeArray(&positions);

    // Makes a stream with a single copy of its data that serves each stored frame, and attaches it
    // to the geometry. The caller fills in the data afterwards through the returned reference.
    auto staticStream = [&](int slot, uint32_t type, int components) -> VertexAttributeArray& {
        VertexAttributeArray& stream = mesh.createStream(slot, type, components, 1, &collection.frameTable);
        stream.setVertexCountAndFrames(mesh.vertexCount);
        for (int32_t k = 0; k < stored; ++k)
            stream.getKeyMap()[k] = 0;
        mesh.geometry->addAttributeArray(&stream);
        return stream;
    };
    if (wanted.normals) {
        VertexAttributeArray& normals = staticStream(StreamNormal, 5120, 3);
        for (size_t v = 0; v < count; ++v)
            for (int i = 0; i < 3; ++i)
                normals.getData()[v * 3 + size_t(i)] = static_cast<uint8_t>(normalByte(vertices[v].normal[i]));
    }
    if (wanted.tangents) {
        VertexAttributeArray& tangents = staticStream(StreamTangent, 5120, 3);
        VertexAttributeArray& binormals = staticStream(StreamBinormal, 5120, 3);
        for (size_t v = 0; v < count; ++v) {
            const float* n = vertices[v].normal;
            // Any unit vector across the normal serves.
            float t[3] = {n[1] * n[1] > 0.9f ? 1.0f : 0.0f, n[1] * n[1] > 0.9f ? 0.0f : 1.0f, 0.0f};
            float b[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
            for (int i = 0; i < 3; ++i) {
                tangents.getData()[v * 3 + size_t(i)] = static_cast<uint8_t>(normalByte(t[i]));
                binormals.getData()[v * 3 + size_t(i)] = static_cast<uint8_t>(normalByte(b[i]));
            }
        }
    }
    if (wanted.colors) {
        VertexAttributeArray& colors = staticStream(StreamColor, 5121, 4);
        uint8_t rgba[4];
        for (int i = 0; i < 4; ++i) {
            // Clamped first, because a value above 255 would wrap in the cast. A component of 0.5
            // becomes 128. The same colour is then given to each vertex.
            float c = wanted.color[i] < 0.0f ? 0.0f : (wanted.color[i] > 1.0f ? 1.0f : wanted.color[i]);
            rgba[i] = static_cast<uint8_t>(std::lround(c * 255.0f));
        }
        for (size_t v = 0; v < count; ++v)
            std::memcpy(colors.getData() + v * 4, rgba, 4);
    }
    if (wanted.uvs2) {
        // Texture coordinates are on by default in the description, so a mesh whose material has
        // none of these maps must switch them off with "texcoords" set to 0.
        if (slotToStreamKind(StreamDiffuseUV, mesh) < 0) {
            error = "mesh " + wanted.name + ": texture coordinates but no diffuse, normal or specular map";
            return false;
        }
        VertexAttributeArray& uvs = staticStream(StreamDiffuseUV, 5126, 2);
        for (size_t v = 0; v < count; ++v)
            std::memcpy(uvs.getData() + v * 8, vertices[v].uv, 8);
    }
    if (wanted.lightmapChannel >= 0) {
        // The channel number is resolved through the mesh's material, so a channel that does not
        // lead to the light-map slot is refused here. The light map uses the same coordinates as
        // the other maps.
        if (streamKindToSlot(wanted.lightmapChannel, mesh) != StreamLightmapUV) {
            error = "mesh " + wanted.name + ": the light-map channel is taken by a material map";
            return false;
        }
        VertexAttributeArray& uvs = staticStream(StreamLightmapUV, 5126, 2);
        for (size_t v = 0; v < count; ++v)
            std::memcpy(uvs.getData() + v * 8, vertices[v].uv, 8);
    }

    // Bounds of the stored positions: the box, and a sphere through its
    // corners, then in model units as a loaded collection holds them.
    mesh.setBoundsCount(positionFrames);
    mesh.allocateBounds();
    mesh.allocateBoundsFrameMap();
    // The bounds follow the same frame mapping as the positions, so each stored frame finds the
    // box of the copy it shows.
    for (int32_t k = 0; k < stored; ++k)
        mesh.boundsFrameMap[k] = positions.getKeyMap()[k];
    for (uint16_t f = 0; f < positionFrames; ++f) {
        float* sphere = mesh.spheres + size_t(f) * 4;
        float squared = 0.0f;
        for (int i = 0; i < 3; ++i) {
            float l = lo[size_t(f) * 3 + size_t(i)];
            float h = hi[size_t(f) * 3 + size_t(i)];
            mesh.boxMinima[size_t(f) * 3 + size_t(i)] = l;
            mesh.boxMaxima[size_t(f) * 3 + size_t(i)] = h;
            // The sphere's centre is the middle of the box and its radius half the diagonal. A box
            // from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and radius 3.
            sphere[i] = (l + h) * 0.5f;
            squared += (h - l) * (h - l);
        }
        sphere[3] = std::sqrt(squared) * 0.5f;
    }
    // Done once, after the boxes and spheres are complete, because they have been filled in stored
    // units up to here.
    mesh.boundsFromStoredUnits();
    return true;
}

}  // namespace

// Reads the JSON into a ModelSource, with defaults for missing keys. It checks the form of single
// entries, such as map names and vector lengths; whether they fit together is left to
// buildModelCollection.
bool parseModelDescription(const std::string& textIn, ModelSource& out, std::string& error)
{
    DataReadError problem;
    Data root = parseDataJson(textIn, &problem);
    if (problem.failed()) {
        error = "description: " + problem.reason + " at byte " + std::to_string(problem.position);
        return false;
    }
    // The old contents are dropped only once the JSON has parsed. An error found further down
    // leaves the result partly filled.
    out = ModelSource();
    if (const Data* q = childOf(root, "quantisation")) {
        out.quantOffset = number(*q, "offset", 0.0f);
        out.quantScale = number(*q, "scale", 1.0f);
    }
    // The default list of stored frames is replaced, not extended, and only when the key is there.
    if (childOf(root, "storedFrames")) {
        out.storedFrames.clear();
        for (const Data* item : items(root, "storedFrames"))
            out.storedFrames.push_back(item->intValue);
    }
    // Zero stands for "not given"; buildModelCollection then derives the count from the last
    // stored frame.
    out.frameCount = integer(root, "frameCount", 0);
    out.cullBackFaces = integer(root, "cullBackFaces", 0) == 1;

    for (const Data* node : items(root, "materials")) {
        ModelSourceMaterial material;
        material.name = text(*node, "name");
        material.shader = text(*node, "shader");
        material.glossiness = number(*node, "glossiness", 0.0f);
        material.specularIntensity = number(*node, "specularIntensity", 1.0f);
        material.emission = number(*node, "emission", 0.0f);
        material.alphaOverride = integer(*node, "alphaOverride", 0);
        material.hasAlpha = integer(*node, "hasAlpha", 0);
        for (const Data* mapNode : items(*node, "maps")) {
            ModelSourceMap map;
            map.name = text(*mapNode, "name");
            map.texture = text(*mapNode, "texture");
            map.channel = integer(*mapNode, "channel", 0);
            if (mapSlotOfName(map.name) < 0) {
                error = "material " + material.name + ": unknown map " + map.name;
                return false;
            }
            material.maps.push_back(map);
        }
        out.materials.push_back(material);
    }
    for (const Data* node : items(root, "textureSets")) {
        ModelSourceTextureSet set;
        set.base = text(*node, "base");
        for (const Data* variant : items(*node, "variants"))
            set.variants.push_back(variant->text);
        out.textureSets.push_back(set);
    }
    if (const Data* animations = childOf(root, "animations")) {
        // The clip's name is the key itself, and a missing start or end counts as frame 0.
        for (const auto& [name, range] : animations->children)
            out.animations[name] = {integer(range, "start", 0), integer(range, "end", 0)};
    }
    for (const Data* node : items(root, "meshes")) {
        ModelSourceMesh mesh;
        mesh.name = text(*node, "name");
        mesh.material = integer(*node, "material", 0);
        mesh.shape = text(*node, "shape", "box");
        if (!readVector(*node, "size", mesh.size, error) || !readVector(*node, "centre", mesh.centre, error))
            return false;
        mesh.positions = floats(*node, "positions");
        mesh.uvs = floats(*node, "uvs");
        for (const Data* index : items(*node, "indices"))
            mesh.indices.push_back(static_cast<uint32_t>(index->intValue));
        mesh.positionType = text(*node, "positionType", "short");
        mesh.indexType = text(*node, "indexType", "short");
        mesh.normals = integer(*node, "normals", 1) != 0;
        mesh.uvs2 = integer(*node, "texcoords", 1) != 0;
        mesh.colors = integer(*node, "colors", 0) != 0;
        mesh.tangents = integer(*node, "tangents", 0) != 0;
        mesh.motion = floats(*node, "motion");
        mesh.turn = floats(*node, "turn");
        if (!readVector(*node, "pivot", mesh.pivot, error))
            return false;
        std::string axis = text(*node, "axis", "y");
        if (axis != "x" && axis != "y" && axis != "z") {
            error = "mesh " + mesh.name + ": axis is x, y or z";
            return false;
        }
        mesh.axis = axis[0];
        if (childOf(*node, "color")) {
            std::vector<float> rgba = floats(*node, "color");
            // Three numbers leave the fourth component at the mesh's default.
            if (rgba.size() != 3 && rgba.size() != 4) {
                error = "mesh " + mesh.name + ": color needs three or four numbers";
                return false;
            }
            for (size_t i = 0; i < rgba.size(); ++i)
                mesh.color[i] = rgba[i];
            // Giving a colour switches the colour stream on, even where "colors" is 0.
            mesh.colors = true;
        }
        if (const Data* lightmap = childOf(*node, "lightmap")) {
            // The channel defaults to 1 only inside a light-map entry. Without the entry the mesh
            // keeps its own default.
            mesh.lightmapChannel = integer(*lightmap, "channel", 1);
            mesh.lightmapTexture = text(*lightmap, "texture");
        }
        out.meshes.push_back(mesh);
    }
    for (const Data* node : items(root, "dummies")) {
        ModelSourceDummy dummy;
        dummy.name = text(*node, "name");
        dummy.records = floats(*node, "records");
        out.dummies.push_back(dummy);
    }
    return true;
}

// Writes the descriptor as text. It checks nothing itself, so a source should first have passed
// buildModelCollection, which calls this after its text checks; writeModelFiles keeps to that
// order.
std::string modelDescriptorXml(const ModelSource& source)
{
    std::string xml = "<model>\n";
    if (source.cullBackFaces)
        xml += "  <properties>\n    <cullBackFaces>1</cullBackFaces>\n  </properties>\n";
    for (const ModelSourceTextureSet& set : source.textureSets) {
        xml += "  <textureSets>\n";
        // The base comes first and its variants follow under the same element name, so only the
        // order tells them apart.
        element(xml, "    ", "texture", set.base);
        for (const std::string& variant : set.variants)
            element(xml, "    ", "texture", variant);
        xml += "  </textureSets>\n";
    }
    xml += "  <materialSets>\n";
    for (const ModelSourceMaterial& material : source.materials) {
        xml += "    <materials>\n";
        element(xml, "      ", "name", material.name);
        if (!material.shader.empty())
            element(xml, "      ", "shader", material.shader);
        element(xml, "      ", "glossiness", number(material.glossiness));
        element(xml, "      ", "specularIntensity", number(material.specularIntensity));
        element(xml, "      ", "emission", number(material.emission));
        element(xml, "      ", "alphaOverride", std::to_string(material.alphaOverride));
        element(xml, "      ", "hasAlpha", std::to_string(material.hasAlpha));
        for (const ModelSourceMap& map : material.maps) {
            xml += "      <maps>\n";
            element(xml, "        ", "name", map.name);
            element(xml, "        ", "texture", map.texture);
            element(xml, "        ", "channel", std::to_string(map.channel));
            xml += "      </maps>\n";
        }
        xml += "    </materials>\n";
    }
    xml += "  </materialSets>\n";
    // Meshes without a light map are skipped but still counted, so the index written is the mesh's
    // place in the whole list.
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const ModelSourceMesh& mesh = source.meshes[m];
        if (mesh.lightmapChannel < 0)
            continue;
        xml += "  <renderObjects>\n";
        element(xml, "    ", "index", std::to_string(m));
        element(xml, "    ", "lightmapChannel", std::to_string(mesh.lightmapChannel));
        element(xml, "    ", "lightmapTexture", mesh.lightmapTexture);
        xml += "  </renderObjects>\n";
    }
    if (!source.animations.empty()) {
        xml += "  <animations>\n";
        for (const auto& [name, range] : source.animations) {
            xml += "    <" + name + ">";
            xml += "<start>" + std::to_string(range.first) + "</start><end>" + std::to_string(range.second) + "</end>";
            xml += "</" + name + ">\n";
        }
        xml += "  </animations>\n";
    }
    xml += "</model>\n";
    return xml;
}

// Fills an empty collection from the source: first the checks, then the frame tables, the meshes
// and the dummies. After a failure the collection is incomplete and should be dropped, as
// writeModelFiles does with its local one.
bool buildModelCollection(const ModelSource& source, Vqb2Collection& collection, std::string& error)
{
    // Names and texts must come back from the descriptor as written.
    auto plain = [&](const std::string& value) {
        // The cast to unsigned char is required, since isspace is undefined for negative values
        // other than EOF.
        bool padded = !value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                         std::isspace(static_cast<unsigned char>(value.back())));
        if (plainText(value) && !padded)
            return true;
        error = "text cannot be written to the descriptor: \"" + value + "\"";
        return false;
    };
    for (const ModelSourceMaterial& material : source.materials) {
        if (!plain(material.name) || !plain(material.shader))
            return false;
        for (const ModelSourceMap& map : material.maps)
            if (!plain(map.texture))
                return false;
    }
    for (const ModelSourceTextureSet& set : source.textureSets) {
        if (!plain(set.base))
            return false;
        for (const std::string& variant : set.variants)
            if (!plain(variant))
                return false;
    }
    for (const auto& [name, range] : source.animations) {
        // The clip's name becomes a tag, which must be a single word, so white space and slashes
        // are refused along with markup, empty names and numbers.
        if (name.empty() || name.find_first_of("<>&/ \t\r\n") != std::string::npos || isNumber(name)) {
            error = "animation name cannot be an element name: \"" + name + "\"";
            return false;
        }
    }
    for (const ModelSourceMesh& mesh : source.meshes)
        if (!plain(mesh.lightmapTexture))
            return false;
    // A scale of 0 would put each position at the offset and make the division for the inverse
    // scale below meaningless.
    if (!std::isfinite(source.quantScale) || source.quantScale == 0.0f) {
        error = "the quantisation scale must be a number other than 0";
        return false;
    }

    int32_t stored = static_cast<int32_t>(source.storedFrames.size());
    // Starting at 0 gives each frame a stored frame at or before it. The upper limit keeps frame
    // numbers within the 16-bit tables.
    if (stored < 1 || stored > 65535 || source.storedFrames[0] != 0) {
        error = "stored frames must start at frame 0";
        return false;
    }
    for (size_t k = 1; k < source.storedFrames.size(); ++k) {
        if (source.storedFrames[k] <= source.storedFrames[k - 1]) {
            error = "stored frames must ascend";
            return false;
        }
    }
    // Stored frames 0, 4 and 8 without a count give 9 frames. An explicit count may be larger, and
    // the frames after the last stored one then stay on it.
    int32_t frames = source.frameCount > 0 ? source.frameCount : source.storedFrames.back() + 1;
    if (frames < source.storedFrames.back() + 1 || frames > 65535) {
        error = "the frame count must reach the last stored frame";
        return false;
    }

    // The collection gets its descriptor by parsing the generated text, so the readers below work
    // from what the written file will say. That is why the text checks come first.
    collection.descriptor = parseDataXml(modelDescriptorXml(source));
    collection.quantOffset = source.quantOffset;
    collection.quantScale = source.quantScale;
    collection.inverseQuantScale = 1.0f / source.quantScale;
    collection.formatVersion = 1.03f;
    collection.createFrameTable(stored, frames);
    for (int32_t k = 0; k < stored; ++k)
        collection.storedFrameTimes[k] = static_cast<uint16_t>(source.storedFrames[size_t(k)]);
    // Gives each frame the latest stored frame not after it. With stored frames 0, 4 and 8 the map
    // reads 0, 0, 0, 0, 1, 1, 1, 1, 2. Since k only moves forward, the list has to ascend.
    for (int32_t f = 0, k = 0; f < frames; ++f) {
        while (k + 1 < stored && source.storedFrames[size_t(k) + 1] <= f)
            ++k;
        collection.frameMap[f] = static_cast<uint16_t>(k);
    }

    // The mesh objects are created empty, so that the render objects have something to be matched
    // against. Their geometry follows once the materials are read, because buildMesh picks its
    // material from the collection.
    for (size_t m = 0; m < source.meshes.size(); ++m)
        collection.meshes.push_back(std::make_unique<Vqb2Model>(&collection, static_cast<uint32_t>(m)));
    if (!readRenderObjects(collection)) {
        error = "render objects do not match the meshes";
        return false;
    }
    readModelMaterials(collection);
    for (size_t m = 0; m < source.meshes.size(); ++m)
        if (!buildMesh(source, source.meshes[m], collection, *collection.meshes[m], error))
            return false;

    size_t dummies = source.dummies.size();
    // One block for the dummies' records, six floats per stored frame for each dummy. The extra
    // float keeps the block from being empty when there are no dummies.
    collection.dummyBuffer.reset(new float[dummies * size_t(stored) * 6 + 1]);
    for (size_t d = 0; d < dummies; ++d) {
        const ModelSourceDummy& dummy = source.dummies[d];
        float* records = collection.dummyBuffer.get() + d * size_t(stored) * 6;
        // Six numbers describe a dummy that stays still and are repeated for each stored frame.
        // With 3 stored frames a moving dummy needs 18.
        if (dummy.records.size() == 6) {
            for (int32_t k = 0; k < stored; ++k)
                std::memcpy(records + size_t(k) * 6, dummy.records.data(), 24);
        } else if (dummy.records.size() == size_t(stored) * 6) {
            std::memcpy(records, dummy.records.data(), size_t(stored) * 24);
        } else {
            error = "dummy " + dummy.name + ": six numbers, once or per stored frame";
            return false;
        }
        if (collection.hasDummy(dummy.name)) {
            error = "dummy " + dummy.name + " given twice";
            return false;
        }
        collection.attachDummy(dummy.name, records);
    }
    return true;
}

// Writes the binary model and, beside it, the descriptor. The model is built in full before either
// file is touched, so a bad source writes nothing.
bool writeModelFiles(const ModelSource& source, const std::string& binaryPath, std::string& error)
{
    Vqb2Collection collection;
    collection.filePath = binaryPath;
    if (!buildModelCollection(source, collection, error))
        return false;
    std::string extension = getFileExtension(binaryPath);
    if (extension.empty()) {
        error = binaryPath + ": the model file needs an extension";
        return false;
    }
    // The loader finds the descriptor by replacing the extension text in the name.
    size_t slash = binaryPath.rfind('/');
    // The replacement is limited to the file name, so a directory whose name contains the
    // extension text keeps it.
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string xmlPath =
        binaryPath.substr(0, nameStart) + replaceAll(extension, "xml", binaryPath.substr(nameStart));
    std::string xml = modelDescriptorXml(source);
    // The binary goes first. If the descriptor then fails, the new binary stays on disk, so the
    // two files may not match until a later run succeeds.
    if (!collection.save(binaryPath)) {
        error = binaryPath + ": could not be written";
        return false;
    }
    if (!writeFileAtomically(xmlPath, xml.data(), static_cast<int>(xml.size()))) {
        error = xmlPath + ": could not be written";
        return false;
    }
    return true;
}
