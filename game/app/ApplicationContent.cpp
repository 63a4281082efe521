/*
 * Registers what the game's screens later look up by name: text styles, texture frames,
 * currencies, loading hints and, on desktop, key badges. The data sits in constant tables that
 * short loops hand to the engine. Application::registerContent sets the engine-wide options first
 * and then calls registerGameContent, which reads the atlas frame list and runs the registration
 * steps in order. Frames are registered with their full rectangles before some of them are split
 * or inset in place, so that order has to stay. Problems are logged and collected as text, and
 * none of them stops the remaining steps.
 */
#include "game/app/ApplicationContent.h"

#include <map>
#include <sstream>

#include "game/app/Application.h"

#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LoadingWindow.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextStyle.h"
#include "velmar/io/Files.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureContainers.h"
#include "velmar/io/images/TextureFrame.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Used both by the style table and by the preload list, so a changed font file name reaches the
// two together.
constexpr const char* kHeaderFont = "Zuzirudizuvir.ttf";
constexpr const char* kTextFont = "CharriotDeluxe.ttf";
// The device class compared in registerGameContent; only this value gets the key badges.
constexpr int32_t kDesktopDeviceClass = 2;

// One row per style, holding just the arguments of defineTextStyle that vary;
// registerGameTextStyles fills in the constant ones. The colour is a plain integer, so the single
// decimal entry, 8568792, is the same as 0x82bfd8.
struct StyleRow {
    const char* name;
    const char* font;
    int32_t size;
    int32_t colour;
    int32_t align;
    float verticalExtra;
    float shadowAlpha;
};

// Every style has no shadow flag, shadow colour 0, no line extra and the
// shadow one point down-left; they differ in these columns only.
constexpr StyleRow kStyles[] = {
    {"headerText", kHeaderFont, 6, 0xffffff, 2, 6, 0.2f},
    {"subheaderText", kHeaderFont, 5, 0xffffff, 2, 6, 0.2f},
    {"smallHeaderText", kHeaderFont, 4, 0xeeeeee, 2, 6, 0.2f},
    {"smallTextNoShadow", kTextFont, 6, 0xdddddd, 2, -2, 0.6f},
    {"tinyTextNoShadow", kTextFont, 5, 0xdddddd, 2, -1, 0.6f},
    {"smallText", kTextFont, 6, 0xdddddd, 2, -2, 0.4f},
    {"tinyText", kTextFont, 5, 0xdddddd, 2, -1, 0.4f},
    {"microText", kTextFont, 4, 0xdddddd, 2, 0, 0.4f},
    {"smallTextDark", kTextFont, 6, 0x628094, 2, -2, 0.4f},
    {"tinyTextDark", kTextFont, 5, 0x628094, 2, -1, 0.4f},
    {"smallButtonText", kTextFont, 5, 0xffffff, 6, 0, 0.4f},
    {"tinyButtonText", kTextFont, 5, 0xffffff, 6, 0, 0.4f},
    {"mediumButtonText", kTextFont, 6, 8568792, 6, 8, 0.4f},
    {"bigButtonText", kHeaderFont, 5, 0xffffff, 6, 6, 0.4f},
    {"endGameStatLabelText", kTextFont, 6, 0xdddddd, 2, 0, 0.4f},
    {"endGameStatValueText", kTextFont, 6, 0xdddddd, 2, 0, 0.4f},
    {"endGameStatLabelTextHighlight", kTextFont, 6, 0xffcc33, 2, 0, 0.4f},
    {"endGameStatValueTextHighlight", kTextFont, 6, 0xffcc33, 3, 0, 0.4f},
};

// Size comes before position here, while a line of the frame list gives position before size. The
// name is null in rows built by listedFrames, where the map key carries it.
struct FrameRow {
    const char* name;
    float width, height, x, y;
};

// The places in this atlas are fixed in the table below, unlike those of the interface atlas,
// which come from the frame list. Repacking the menu atlas therefore means editing the table.
constexpr const char* kMenuAtlas = "menu.pvr";
constexpr FrameRow kMenuFrames[] = {
    {"main_menu_block1", 64, 64, 260, 351},       {"main_menu_block2", 64, 64, 260, 285},
    {"menu_back_button_panel", 84, 59, 260, 417}, {"menu_button", 176, 30, 318, 2},
    {"menu_players_panel", 203, 86, 260, 197},    {"menu_title", 314, 167, 2, 2},
    {"menu_title_lite", 103, 44, 2, 455},         {"menu_top_bar", 10, 30, 496, 2},
    {"ui_menu_layer_bg", 160, 161, 318, 34},      {"world_map_location_target", 24, 24, 480, 34},
    {"world_map_pixelated", 256, 256, 2, 197},
};

// Serves as the texture name at registration and as the filter in listedFrames, which compares it
// exactly with the file field of a line.
constexpr const char* kInterfaceAtlas = "ui.pvr";

// Pressed and released looks side by side in one frame.
constexpr const char* kTwoColumnFrames[] = {
    "ui_button",           "ui_button_long",          "ui_button_check_box",
    "ui_button_small_square", "ui_controls_square_button", "ui_controls_slot_discard_button",
    "ui_pause_top_tab_button", "ui_pause_bottom_tab_button", "menu_button",
};

// Plain boxes: the badge colours them.
constexpr FrameRow kKeyBadgeFrames[] = {
    {"key_dark", 30, 30, 0, 0},       {"key_light", 30, 30, 0, 0},       {"key_med_dark", 50, 30, 0, 0},
    {"key_med_light", 50, 30, 0, 0},  {"key_long_dark", 100, 30, 0, 0},  {"key_long_light", 100, 30, 0, 0},
};

// The first four fields go to registerCurrency; group and prefix are written into the returned
// object afterwards.
struct CurrencyRow {
    const char* name;
    const char* displayName;
    const char* description;
    // A texture frame name. The three icons used below also appear in interfaceAtlasFrameNames, so
    // renaming one there means renaming it here.
    const char* icon;
    int32_t group;
    // Stored as the currency's symbol; letter prefixes carry their own colon and space, as in "w:
    // ".
    const char* prefix;
};

// The name column is the key other code refers to, so changing it is more than a change of
// wording; displayName and description hold the wording.
constexpr CurrencyRow kCurrencies[] = {
    {"gold", "Gold", "In-game currency", "", 10, "$"},
    {"minerals", "Minerals", "In-game currency", "", 10, "m: "},
    {"wood", "Wood", "In-game currency", "", 11, "w: "},
    {"rare_blue", "Rare Blue Minerals", "Crafting currency", "ui_icon_resource_rare_blue", 9, ""},
    {"rare_green", "Rare Green Minerals", "Crafting currency", "ui_icon_resource_rare_green", 9, ""},
    {"rare_white", "Rare White Minerals", "Crafting currency", "ui_icon_resource_rare_white", 9, ""},
};

struct FontSize {
    const char* font;
    int32_t size;
};

// Each font and size pair is preloaded separately. A style whose pair is not listed, such as
// "microText" at size 4, gets no preload here, and two pairs, Arial at 6 and the text font at 8,
// belong to no row of the style table.
constexpr FontSize kKeptFonts[] = {
    {"Arial.ttf", 6}, {kTextFont, 8}, {kTextFont, 6}, {kTextFont, 5}, {kHeaderFont, 6}, {kHeaderFont, 5},
};

// With 8 faces per row this makes 8 rows, so the block texture must cover 1024 by 1024.
constexpr int32_t kBlockFaceCount = 64;
// With 4 faces per row this makes 4 rows, covering 512 by 512.
constexpr int32_t kPlantFaceCount = 16;
constexpr float kFaceSize = 128.0f;

// Cuts a texture into equal square faces, numbered from 0 along each row and then down. The names
// are the prefix plus the index, so the index order is part of what other code relies on. perRow
// must not be zero, since it divides.
void registerFaceGrid(const char* prefix, const char* texture, int32_t count, int32_t perRow)
{
    // With 8 per row, face 10 lies in column 10 % 8 = 2 and row 10 / 8 = 1, which puts it at x
    // 256, y 128. The row depends on the integer division being done before the multiplication by
    // the float size.
    for (int32_t i = 0; i < count; ++i)
        addTextureFrame(prefix + std::to_string(i), texture, kFaceSize, kFaceSize, (i % perRow) * kFaceSize,
                        (i / perRow) * kFaceSize, 1.0f);
}

// "frame <file> <name> <x> <y> <width> <height>" lines of the atlas, by name;
// other lines are passed over.
std::map<std::string, FrameRow> listedFrames(const std::string& frameList, const std::string& atlas)
{
    // Stays empty for an empty list, in which case the caller treats each interface frame as
    // unlisted.
    std::map<std::string, FrameRow> out;
    std::istringstream lines(frameList);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, file, name;
        float x = 0, y = 0, width = 0, height = 0;
        // The extraction comes first in the condition, so a line with too few fields or a
        // malformed number fails before its contents are compared. Further text after the height
        // is ignored. When a name occurs twice, the later line replaces the earlier one.
        if (fields >> kind >> file >> name >> x >> y >> width >> height && kind == "frame" && file == atlas)
            out[name] = FrameRow{nullptr, width, height, x, y};
    }
    return out;
}

// Logs a message and keeps it for the caller, so the two records carry the same text.
void reportError(std::vector<std::string>& errors, const std::string& message)
{
    // The message goes through "%s" because it can contain a path or frame names, and a percent
    // sign in those must not be read as a format.
    logError(__FILE__, __func__, __LINE__, "%s", message.c_str());
    errors.push_back(message);
}

}  // namespace

const std::vector<std::string>& interfaceAtlasFrameNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers may hold it.
    static const std::vector<std::string> names = {
        "square_shadow", "transition_block1", "transition_block2", "transition_block3", "ui_border", "ui_button",
        "ui_button_camera", "ui_button_check_box", "ui_button_close", "ui_button_close_flat", "ui_button_gear",
        "ui_button_help", "ui_button_long", "ui_button_prompt", "ui_button_refresh", "ui_button_small_square",
        "ui_button_thumb_down", "ui_button_thumb_up", "ui_color_box_frame", "ui_controls_action_button",
        "ui_controls_callout_arrow", "ui_controls_compass", "ui_controls_compass_edge_direction",
        "ui_controls_corner_window", "ui_controls_crouch_button", "ui_controls_directional_arrows",
        "ui_controls_down_button", "ui_controls_jump_button", "ui_controls_move_stick", "ui_controls_move_stick_bg",
        "ui_controls_reticle", "ui_controls_reticle_dot", "ui_controls_slot_bg", "ui_controls_slot_discard_button",
        "ui_controls_slot_hightlight", "ui_controls_square_button", "ui_controls_up_button", "ui_drop_down_button",
        "ui_icon_block_armor", "ui_icon_bot", "ui_icon_brightness", "ui_icon_buy", "ui_icon_delete",
        "ui_icon_dollar_sign", "ui_icon_door", "ui_icon_drill", "ui_icon_equipment_antigravity_gun",
        "ui_icon_equipment_armor", "ui_icon_equipment_autogun", "ui_icon_equipment_bazooka",
        "ui_icon_equipment_cloak", "ui_icon_equipment_cryo_gun", "ui_icon_equipment_devastator",
        "ui_icon_equipment_flame_thrower", "ui_icon_equipment_grappling_hook", "ui_icon_equipment_grenade_launcher",
        "ui_icon_equipment_heavy_mg", "ui_icon_equipment_heavy_plasma", "ui_icon_equipment_jet_pack",
        "ui_icon_equipment_jump_pack", "ui_icon_equipment_mg", "ui_icon_equipment_minigun",
        "ui_icon_equipment_missile_pack", "ui_icon_equipment_pistol", "ui_icon_equipment_plasma_pistol",
        "ui_icon_equipment_plasma_rifle", "ui_icon_equipment_power_hammer", "ui_icon_equipment_riot_shield",
        "ui_icon_equipment_shotgun", "ui_icon_equipment_shrink_gun", "ui_icon_equipment_sniper_rifle",
        "ui_icon_equipment_spotlight", "ui_icon_equipment_spotter", "ui_icon_equipment_stimpack",
        "ui_icon_equipment_sword", "ui_icon_equipment_teleporter", "ui_icon_facebook", "ui_icon_farm",
        "ui_icon_first_person", "ui_icon_flare", "ui_icon_foot", "ui_icon_games", "ui_icon_gear", "ui_icon_hammer",
        "ui_icon_hand", "ui_icon_ladder", "ui_icon_light", "ui_icon_lock", "ui_icon_message", "ui_icon_mine",
        "ui_icon_mining", "ui_icon_moon", "ui_icon_motion_detector", "ui_icon_pause_menu", "ui_icon_pointer",
        "ui_icon_power", "ui_icon_power_big", "ui_icon_power_booster", "ui_icon_power_grid", "ui_icon_power_small",
        "ui_icon_resource_rare_blue", "ui_icon_resource_rare_green", "ui_icon_resource_rare_white", "ui_icon_skip",
        "ui_icon_spawn_enemy", "ui_icon_spawn_equipment", "ui_icon_spawn_health", "ui_icon_spawn_player",
        "ui_icon_spawn_turret", "ui_icon_spotlight", "ui_icon_storage", "ui_icon_sun", "ui_icon_sword",
        "ui_icon_teleporter", "ui_icon_third_person", "ui_icon_tnt", "ui_icon_turret_electro_orb",
        "ui_icon_turret_flamer", "ui_icon_turret_freeze", "ui_icon_turret_heavy_mg", "ui_icon_turret_heavy_plasma",
        "ui_icon_turret_howitzer", "ui_icon_turret_laser", "ui_icon_turret_mg", "ui_icon_turret_mirv",
        "ui_icon_turret_mortar", "ui_icon_turret_nerve_gas", "ui_icon_turret_nuke", "ui_icon_turret_orbital",
        "ui_icon_turret_plasma", "ui_icon_turret_vortex", "ui_icon_twitter", "ui_icon_zip_line", "ui_panel_bg",
        "ui_panel_bg_dark", "ui_pause_bottom_tab_button", "ui_pause_top_tab_button", "ui_range_gradient",
        "ui_range_line_gradient", "ui_slider_bar", "ui_slider_bar_short", "ui_slider_handle", "ui_window_bar",
        "ui_window_bar_clamp", "ui_window_bar_clamp_alt", "ui_window_bg", "ui_window_frame",
        "ui_window_frame_close", "ui_window_frame_segment",
    };
    return names;
}

// Passes every row on with the shared values filled in. The "smallText" row, for example, becomes
// size 6, vertical extra -2 and shadow alpha 0.4, with the shadow offset by -1 both ways.
void registerGameTextStyles()
{
    for (const StyleRow& s : kStyles)
        defineTextStyle(s.name, s.font, s.size, s.colour, s.align, false, 0, s.verticalExtra, 0.0f, s.shadowAlpha,
                        -1.0f, -1.0f);
}

// Works in two passes: first all rectangles of the two atlases are registered, then selected
// frames are changed through findTextureFrame. The changes are relative, such as halving a width,
// so they must run once on freshly registered rectangles; repeating only the second pass would
// shrink the frames again.
std::vector<std::string> registerGameTextureFrames(const std::string& frameList)
{
    std::vector<std::string> errors;
    for (const FrameRow& f : kMenuFrames)
        addTextureFrame(f.name, kMenuAtlas, f.width, f.height, f.x, f.y, 1.0f);

    // Only lines for the interface atlas are kept. The loop below goes by the expected names, so a
    // listed frame that is not among them is not registered.
    const std::map<std::string, FrameRow> placed = listedFrames(frameList, kInterfaceAtlas);
    std::string unlisted;
    int32_t unlistedCount = 0;
    for (const std::string& name : interfaceAtlasFrameNames()) {
        const auto it = placed.find(name);
        if (it == placed.end()) {
            // Registered empty: a look-up still finds it and draws nothing.
            addTextureFrame(name, kInterfaceAtlas, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            // The count covers every unlisted frame but only the first five are named. With seven
            // missing, the message gives the number 7, five names and then ", ...".
            if (unlistedCount++ < 5)
                unlisted += (unlisted.empty() ? "" : ", ") + name;
            continue;
        }
        const FrameRow& f = it->second;
        addTextureFrame(name, kInterfaceAtlas, f.width, f.height, f.x, f.y, 1.0f);
    }
    // One summary line instead of one per frame, which keeps the log short when the whole list is
    // absent.
    if (unlistedCount > 0)
        reportError(errors, std::string(kAtlasFrameList) + " places " + std::to_string(unlistedCount) + " of the " +
                                std::to_string(interfaceAtlasFrameNames().size()) + " frames of " + kInterfaceAtlas +
                                " nowhere (" + unlisted + (unlistedCount > 5 ? ", ..." : "") +
                                "); they stay empty");

    // "menu_button" comes from the menu table and the others from the interface atlas, so this has
    // to follow both registrations.
    for (const char* name : kTwoColumnFrames)
        if (TextureFrame* f = findTextureFrame(name)) {
            // The frame now describes one look instead of both: "menu_button" is registered 176
            // wide and becomes 88, with two frames side by side. An unlisted frame has width 0 and
            // keeps it.
            f->width /= 2.0f;
            f->frameCount = 2;
            f->frameLayout = 2;
            f->framesPerRow = 2;
        }
    // The drop-down button stacks its two looks instead, so the height is halved and there is one
    // frame per row.
    if (TextureFrame* f = findTextureFrame("ui_drop_down_button")) {
        f->height /= 2.0f;
        f->frameCount = 2;
        f->frameLayout = 2;
        f->framesPerRow = 1;
    }
    // Inset so that neighbouring frames never bleed into the edges.
    for (const char* name : {"transition_block1", "transition_block2", "transition_block3"})
        if (TextureFrame* f = findTextureFrame(name); f != nullptr && f->width >= 2.0f && f->height >= 2.0f) {
            // Takes one point off each side: a frame 64 wide at x 100 becomes 62 wide at x 101.
            // The size test above keeps an empty frame from ending up with a negative size.
            f->width -= 2.0f;
            f->height -= 2.0f;
            f->x += 1;
            f->y += 1;
        }
    // This one is inset by two points at the left and right only; its height and y stay as listed.
    // The width test again excludes the empty frame.
    if (TextureFrame* f = findTextureFrame("ui_range_line_gradient"); f != nullptr && f->width >= 4.0f) {
        f->width -= 4.0f;
        f->x += 2;
    }

    registerFaceGrid("block_face", "block_textures.pvr", kBlockFaceCount, 8);
    registerFaceGrid("block_plant_face", "block_plant_textures.pvr", kPlantFaceCount, 4);
    return errors;
}

// Registers the currencies in table order, then sets on each returned object the two values that
// registerCurrency does not take.
void registerGameCurrencies()
{
    for (const CurrencyRow& c : kCurrencies) {
        GameCurrency* currency = registerCurrency(c.name, c.displayName, c.description, c.icon, 0, -1);
        currency->group = c.group;
        currency->symbol = c.prefix;
    }
}

// The badge label names the "hotKeys" style, which is defined a few lines before it. Calling this
// again keeps the same template object and applies its settings anew.
void registerKeyBadges()
{
    for (const FrameRow& f : kKeyBadgeFrames)
        addTextureFrame(f.name, "", f.width, f.height, f.x, f.y, 1.0f);
    defineTextStyle("hotKeys", kTextFont, 10, 0xffcc33, 6, true, 0x000000, 0.0f, 0.0f, 1.0f, -1.0f, -1.0f);

    // Made once for the whole run; buttons copy it.
    if (Button::keyIconTemplate == nullptr)
        Button::keyIconTemplate = new LabelBox();
    // A shortcut to the shared template, not a copy, so the settings below change what later
    // copies start from.
    LabelBox* look = Button::keyIconTemplate;
    look->setPartColor(kPartBackground, 0x333333, 0.0f, 0.0f);
    look->getBackground()->setUntextured(true);
    look->setPadding(0.0f, -1.0f, -1.0f, -1.0f);
    look->setPartText(kPartLabel, " ", "hotKeys", 0, -1);
    look->setScale(0.4f, 0.4f, 1.0f);
}

// Assigns the whole list, so a second call does not add the hints twice.
void registerLoadingHints()
{
    LoadingWindow::hints = {
        "Build your walls during the day: the attack comes at night.",
        "Turrets need power. Place generators close to them.",
        "Gold dropped by enemies disappears after a while. Collect it quickly.",
        "Mine rare minerals to craft better equipment.",
        "Your barracks must survive. Protect it with blocks and turrets.",
        "Switch between first and third person to see more around you.",
        "Farms heal your character while you stand near them.",
        "Enemies look for the weakest path to your barracks.",
    };
}

// Runs the steps even when the frame list cannot be had: the text is then empty, and the interface
// frames are registered empty and reported. The result holds the errors of the file access first,
// then those of the frame registration.
std::vector<std::string> registerGameContent(int32_t klass)
{
    const bool desktop = klass == kDesktopDeviceClass;
    registerGameTextStyles();

    std::vector<std::string> errors;
    std::string frameList;
    // Tested apart from the read so that the message can tell an absent file from one that exists
    // but cannot be read.
    if (!resourceExists(kAtlasFrameList)) {
        reportError(errors, std::string(kAtlasFrameList) + " is missing from the resources (" + resourceRoot +
                                "): the interface atlas frames have no place");
    } else {
        // The buffer belongs to this function and is released below on both paths; deleting a null
        // pointer is harmless.
        DataBuffer file = readWholeFile(kAtlasFrameList, LocationResources);
        if (file.data == nullptr)
            reportError(errors, std::string(kAtlasFrameList) + " cannot be read from the resources (" + resourceRoot + ")");
        else
            frameList.assign(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size));
        delete[] file.data;
    }
    // Registration logged these already, so they are only moved across, not reported again.
    for (std::string& e : registerGameTextureFrames(frameList))
        errors.push_back(std::move(e));

    registerGameCurrencies();
    preloadTexture(kInterfaceAtlas);
    // The engine holds fonts by size, so one font file appears here with several sizes.
    for (const FontSize& f : kKeptFonts)
        preloadFont(f.font, f.size);
    if (desktop)
        registerKeyBadges();
    registerLoadingHints();
    return errors;
}

// Sets the engine options and then registers the content. The network object must exist by now,
// since it is used without a test. The returned error lines are dropped here because they have
// been logged.
void Application::registerContent()
{
    // Done before any content is registered.
    currentGameNetwork->setGameVersion(kNetworkVersion);
    defaultFont = kFontFile;
    secondaryFont = kFontFile;
    soundSettings.keepSoundsLoaded = true;
    soundSettings.maxDistance = kSoundMaxDistance;
    // The atlases are shipped as containers only.
    preferPngTextures = false;
    registerGameContent(deviceClass);
}
