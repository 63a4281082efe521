/*
 * Checks how a descriptor's XML becomes material maps, per-collection settings and texture
 * reference counts. The string helpers assemble the XML, readDescriptor parses it into a
 * collection and runs the material reader, and the tests then examine the resulting materials and
 * maps. Counts in the texture cache show when a map takes a texture and when it gives it back. The
 * last test fills in meshes by hand and calls the render object reader directly.
 */
#include <gtest/gtest.h>

#include "velmar/io/DataReaders.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelDescriptor.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Material.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// Texture entries are shared process-wide: every test names its own.
int32_t users(const std::string& texture)
{
    // A texture with no entry and an entry that nobody holds both read as 0. Where the difference
    // matters, a test calls findTexture itself.
    TextureData* entry = findTexture(texture);
    return entry ? entry->useCount : 0;
}

// The arguments go in unescaped, so they must already be valid XML text. Several map() results can
// be joined in maps, and an empty string gives a material without maps.
std::string material(const std::string& name, const std::string& maps, const std::string& extra = "")
{
    return "<materials><name>" + name + "</name>" + extra + maps + "</materials>";
}

// The extra elements end up inside the map element, which is how mixes and the method reach a
// single map.
std::string map(const std::string& name, const std::string& texture, const std::string& extra = "")
{
    return "<maps><name>" + name + "</name><texture>" + texture + "</texture><channel>0</channel>" + extra +
           "</maps>";
}

// Settings such as fullLighting must be set on the collection before this call, because maps take
// their textures while they are being read.
void readDescriptor(Vqb2Collection& collection, const std::string& body)
{
    collection.descriptor = parseDataXml("<model>" + body + "</model>");
    readModelMaterials(collection);
}

std::string materialSets(const std::string& materials)
{
    return "<materialSets>" + materials + "</materialSets>";
}

TEST(ModelMaterials, FirstMapOfASlotWins)
{
    Vqb2Collection collection;
    readDescriptor(collection, materialSets(material(
                                   "m", map("Diffuse Color", "mat_first.png") + map("Diffuse Color", "mat_second.png"))));
    ASSERT_EQ(collection.materials.size(), 1u);
    VelmarModelMaterialMap* diffuse = collection.materials[0]->getMap(MapDiffuseColor);
    EXPECT_EQ(diffuse->texture.textureName, "mat_first.png");
    EXPECT_EQ(users("mat_first.png"), 1);
    // The second map is dropped before its texture enters the cache, so there is no entry at all,
    // not merely one with a count of 0.
    EXPECT_EQ(findTexture("mat_second.png"), nullptr);
    // Destroying the materials is what gives the reference back.
    collection.materials.clear();
    EXPECT_EQ(users("mat_first.png"), 0);
}

TEST(ModelMaterials, MixesReplaceThePrimaryTextureAndKeepTheirTilings)
{
    Vqb2Collection collection;
    // Tilings pair up by position: (1, 1), (2, 1) and (1, 1.0005). Only the second pair is far
    // enough from 1 to make the map tiled.
    std::string mixes =
        "<mixes>mat_mix0.png</mixes><mixes>mat_mix1.png</mixes><mixes>mat_mix2.png</mixes>"
        "<mixTilingsX>1</mixTilingsX><mixTilingsX>2</mixTilingsX><mixTilingsX>1</mixTilingsX>"
        "<mixTilingsY>1</mixTilingsY><mixTilingsY>1</mixTilingsY><mixTilingsY>1.0005</mixTilingsY>"
        "<mixMaskChannel>2</mixMaskChannel><mixMask>mat_mask.png</mixMask>";
    readDescriptor(collection, materialSets(material("m", map("Diffuse Color", "mat_base.png", mixes))));
    VelmarModelMaterialMap* diffuse = collection.materials[0]->getMap(MapDiffuseColor);
    EXPECT_EQ(diffuse->texture.textureName, "mat_mix0.png");
    // Three mixes leave two here because the first became the primary texture. The tilings keep
    // all three entries, so tilings[0] belongs to the primary texture and tilings[1] to mixes[0].
    ASSERT_EQ(diffuse->mixes.size(), 2u);
    EXPECT_EQ(diffuse->mixes[1].textureName, "mat_mix2.png");
    ASSERT_EQ(diffuse->tilings.size(), 3u);
    EXPECT_EQ(diffuse->tilings[1].x, 2.0f);
    EXPECT_TRUE(diffuse->tiled);
    EXPECT_EQ(diffuse->mixMaskChannel, 2u);
    EXPECT_EQ(diffuse->mixMask.textureName, "mat_mask.png");
    // The replaced primary texture was given back.
    EXPECT_EQ(users("mat_base.png"), 0);
    EXPECT_EQ(users("mat_mix0.png"), 1);
    EXPECT_EQ(users("mat_mask.png"), 1);

    VelmarModelMaterialMap untiled;
    untiled.exists = true;
    // Both tilings are 0.0005 away from 1, one above and one below, which still counts as untiled.
    untiled.addMix(0, "", 1.0005f, 0.9995f);
    EXPECT_FALSE(untiled.tiled);
}

TEST(ModelMaterials, AbsentNumbersReadAsZero)
{
    Vqb2Collection collection;
    readDescriptor(collection,
                   materialSets(material("plain", "") +
                                material("shiny", "",
                                         "<shader>gold</shader><glossiness>0.75</glossiness>"
                                         "<specularIntensity>2</specularIntensity><emission>1</emission>"
                                         "<alphaOverride>1</alphaOverride><hasAlpha>3</hasAlpha>"
                                         "<ambient><r>0.5</r><g>0.25</g><b>1</b></ambient>")));
    ASSERT_EQ(collection.materials.size(), 2u);
    // The collection holds its materials through a base type; the fields checked here exist on the
    // derived one.
    auto& plain = static_cast<Vqb2Material&>(*collection.materials[0]);
    EXPECT_EQ(plain.specularIntensity, 0.0f);
    EXPECT_EQ(plain.emission, 0.0f);
    EXPECT_EQ(plain.shaderName, "");
    // Absent numbers read as zero, so asking for 0 must not match a material that gave no alpha
    // elements.
    EXPECT_FALSE(plain.usesAlphaTexture(0));
    auto& shiny = static_cast<Vqb2Material&>(*collection.materials[1]);
    EXPECT_EQ(shiny.name, "shiny");
    // The index is the material's place in the descriptor, counted from 0.
    EXPECT_EQ(shiny.index, 1);
    EXPECT_EQ(shiny.shaderName, "gold");
    EXPECT_EQ(shiny.glossiness, 0.75f);
    EXPECT_EQ(shiny.specularIntensity, 2.0f);
    EXPECT_EQ(shiny.emission, 1.0f);
    EXPECT_EQ(shiny.ambient[1], 0.25f);
    EXPECT_TRUE(shiny.usesAlphaTexture(3));
    // Without a textureSets element the count is 1, not 0: the maps' own textures make up the one
    // set.
    EXPECT_EQ(collection.textureSetCount, 1u);
    EXPECT_FALSE(collection.cullBackFaces);
}

TEST(ModelMaterials, NormalMapsWaitForFullLighting)
{
    Vqb2Collection collection;
    // With full lighting off, the normal map is read but stays disabled, so existing and being in
    // use are separate states.
    collection.fullLighting = false;
    readDescriptor(collection, "<textureSets><texture>mat_n.png</texture><texture>mat_n2.png</texture></textureSets>" +
                                   materialSets(material("m", map("Normal", "mat_n.png", "<method>3</method>"))));
    VelmarModelMaterialMap* normal = collection.materials[0]->getMap(MapNormal);
    EXPECT_TRUE(normal->exists);
    EXPECT_FALSE(normal->inUse());
    EXPECT_EQ(normal->texture.textureName, "mat_n.png");
    EXPECT_EQ(normal->method, 3);
    // The map remembers the texture's name without holding a reference, which lets setEnabled take
    // the texture later.
    EXPECT_EQ(users("mat_n.png"), 0);
    EXPECT_TRUE(normal->textureSets.empty());  // not in use when the sets were read

    normal->setEnabled(true);
    EXPECT_EQ(users("mat_n.png"), 1);
    // Enabling twice must not take a second reference; otherwise the single disable below would
    // leave the count at 1.
    normal->setEnabled(true);
    EXPECT_EQ(users("mat_n.png"), 1);
    normal->setEnabled(false);
    EXPECT_EQ(users("mat_n.png"), 0);
    // The empty map is reached through a function and not owned by a material, so enabling it must
    // leave no trace for later callers.
    emptyMaterialMap()->setEnabled(true);
    EXPECT_FALSE(emptyMaterialMap()->inUse());
}

TEST(ModelMaterials, TextureSetsGiveVariantsToEveryMatchingMap)
{
    Vqb2Collection collection;
    readDescriptor(collection,
                   "<textureSets><texture>mat_skin.png</texture><texture>mat_skin_red.png</texture>"
                   "<texture>mat_skin_blue.png</texture></textureSets>"
                   "<properties><cullBackFaces>1</cullBackFaces></properties>" +
                       materialSets(material("a", map("Diffuse Color", "mat_skin.png")) +
                                    material("b", map("Diffuse Color", "mat_skin.png") +
                                                      map("Bump", "mat_bump.png")) +
                                    material("c", map("Diffuse Color", "mat_other.png"))));
    EXPECT_EQ(collection.textureSetCount, 3u);
    EXPECT_TRUE(collection.cullBackFaces);
    for (int m = 0; m < 2; ++m) {
        VelmarModelMaterialMap* diffuse = collection.materials[size_t(m)]->getMap(MapDiffuseColor);
        // The first texture of a set is the one that maps are matched against; the other two
        // become variants, hence 2 entries for a set count of 3.
        ASSERT_EQ(diffuse->textureSets.size(), 2u);
        EXPECT_EQ(diffuse->getTexture(0), getTextureEntry("mat_skin.png"));
        EXPECT_EQ(diffuse->getTexture(1), getTextureEntry("mat_skin_red.png"));
        EXPECT_EQ(diffuse->getTexture(2), getTextureEntry("mat_skin_blue.png"));
        // Index 3 is past the last variant and falls back to the map's own texture.
        EXPECT_EQ(diffuse->getTexture(3), getTextureEntry("mat_skin.png"));
    }
    EXPECT_TRUE(collection.materials[2]->getMap(MapDiffuseColor)->textureSets.empty());
    // Materials a and b each hold one reference. The getTextureEntry calls above add none.
    EXPECT_EQ(users("mat_skin.png"), 2);
    EXPECT_EQ(users("mat_skin_red.png"), 2);
    // A bump map is loaded and counted though nothing draws with it.
    EXPECT_EQ(users("mat_bump.png"), 1);
    EXPECT_EQ(collection.materials[1]->getMap(MapBump)->texture.textureName, "mat_bump.png");
}

TEST(ModelMaterials, RenderObjectsGiveLightMapsOnlyWithBothKeys)
{
    Vqb2Collection collection;
    // The reader only needs meshes to look up by index, so these are built without loading a model
    // file.
    collection.meshes.push_back(std::make_unique<Vqb2Model>(&collection, 0));
    collection.meshes.push_back(std::make_unique<Vqb2Model>(&collection, 1));
    collection.descriptor = parseDataXml(
        "<model><renderObjects><index>1</index><shader>glow</shader><lightmapChannel>2</lightmapChannel>"
        "<lightmapTexture>mat_lm.png</lightmapTexture></renderObjects>"
        "<renderObjects><index>0</index><shader>ignored</shader></renderObjects></model>");
    EXPECT_TRUE(readRenderObjects(collection));
    // The first render object names index 1, so objects are matched by that number and not by
    // their order in the descriptor.
    EXPECT_EQ(collection.meshes[1]->shaderName, "glow");
    EXPECT_EQ(collection.meshes[1]->lightmapChannel, 2);
    EXPECT_EQ(collection.meshes[1]->lightmapTextureName, "mat_lm.png");
    // Without the two lightmap keys the whole object is skipped, its shader included, and the
    // channel stays at -1.
    EXPECT_EQ(collection.meshes[0]->shaderName, "");
    EXPECT_EQ(collection.meshes[0]->lightmapChannel, -1);

    collection.descriptor = parseDataXml(
        "<model><renderObjects><index>2</index><lightmapChannel>1</lightmapChannel>"
        "<lightmapTexture>mat_lm.png</lightmapTexture></renderObjects></model>");
    // With two meshes the valid indices are 0 and 1, so index 2 makes the reader report failure.
    EXPECT_FALSE(readRenderObjects(collection));
}

}  // namespace
