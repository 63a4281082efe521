// cindervale-tool: headless subcommands over the game's own code.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "game/app/OnlineSessionLaunch.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/tools/ContactSheet.h"
#include "game/tools/BattleGame.h"
#include "game/tools/CatalogueListing.h"
#include "game/tools/ReplayGame.h"
#include "game/tools/SaveTool.h"
#include "game/tools/WorldPicture.h"
#include "game/tools/WorldgenReport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/io/models/ModelCache.h"

namespace {

// The one help text for all subcommands: --help prints it on standard output, usageError on
// standard error. It goes through fputs or as a %s argument, so a percent sign in it needs no
// doubling. The ranges named in it are written out again in the parsers below and in their error
// messages, so a changed bound has to be edited in all of these places.
const char* const kUsage =
    "usage: cindervale-tool <command> [options]\n"
    "       cindervale-tool --help\n"
    "\n"
    "commands:\n"
    "  catalogue [--player N]   print player N's catalogue table as tab-separated text,\n"
    "                           one row per entry in id order (default: the template\n"
    "                           table, player -1)\n"
    "  worldgen --type T --seed S [--size XxYxZ] [--png FILE [--view top|oblique]]\n"
    "                           generate a world of terrain type T (0-9) from seed S\n"
    "                           (0-2147483647) headless and print one \"key value\" pair\n"
    "                           a line: type, seed, size, water-level, srands (the\n"
    "                           synchronised generator's draws during generation),\n"
    "                           blocks.<typeId> <count> for each block type present in\n"
    "                           increasing id, and digest: the 64-bit FNV-1a hash (16 hex\n"
    "                           digits) of the generated type byte of every cell, x\n"
    "                           outermost, then z, then y. Each size is 1-256 cells;\n"
    "                           the default is 80x30x80, the world of a survival game.\n"
    "                           --png also draws the world headless through the game's\n"
    "                           meshes and writes the picture to FILE (1024x768): seen\n"
    "                           from above a corner (--view oblique, the default) or\n"
    "                           from straight above (--view top)\n"
    "  replay --mode M --type T --seed S --turns N [--actions FILE] [--trace FILE]\n"
    "         [--listen PORT [--peers K] | --connect PORT --player P |\n"
    "          --online ADDR[:PORT] [--players N]] [--extra-draw TURN]\n"
    "         [--wait SECONDS] [--attack TURN] [--png FILE] [--save-at TURN --save FILE]\n"
    "         [--watch P]\n"
    "  replay --mode M --load FILE --turns N [options as above]\n"
    "                           run a headless game of mode M (0 survival, 1 quickstart,\n"
    "                           2 sandbox, 3 co-op, 4 arena) on a generated 80x30x80 world\n"
    "                           of terrain type T (0-9) from seed S (0-2147483647), with\n"
    "                           the barracks in its middle when the mode has one (placing\n"
    "                           it starts the battle phase) and a character per player (200\n"
    "                           x the mode's health factor hit points) beside it, or at\n"
    "                           random cells 10 or more inside the x and z edges when the\n"
    "                           mode starts players at random, for N turns (1-1000000)\n"
    "                           through the turn engine, the action controller and the\n"
    "                           game update. Prints \"turn <n> srands <draws> cs\n"
    "                           <checksum>\" after each turn, then the summary, one \"key\n"
    "                           value\" a line: mode, type, seed, players, turns, phase,\n"
    "                           level, placed, removed, explosions, water, spawned,\n"
    "                           refused (world operations that ran or were refused),\n"
    "                           explosion-hits (characters an explosion took hit points\n"
    "                           from), characters (in the world), alive, hit-points (of the\n"
    "                           live ones, summed, rounded down), enemies (of the enemy\n"
    "                           types that were in the world after a turn), enemies-alive,\n"
    "                           kills (the session's kill count), from-south, from-north,\n"
    "                           from-east, from-west (enemies first seen 4 cells or less\n"
    "                           from that edge; one in a corner counts at both),\n"
    "                           near-barracks (enemies that came 2 cells or less from the\n"
    "                           barracks), barracks-attackers (enemies seen attacking a\n"
    "                           barracks block), barracks-hp and barracks-max-hp (rounded\n"
    "                           down; -1 without a barracks), damaged-blocks (the\n"
    "                           player team's blocks below full hit\n"
    "                           points, the barracks aside), blocks (cells holding a\n"
    "                           block), digest (64-bit FNV-1a of every cell's block type, x\n"
    "                           outermost, then z, then y), srands and cs; and when the\n"
    "                           session ended early session-ended <reason> and desync-turn\n"
    "                           <turn> (exit 1). The same arguments print the same lines.\n"
    "                           --actions FILE: one action a line, queued when the local\n"
    "                           turn of its player reaches TURN (# starts a comment):\n"
    "                             TURN PLAYER place X Y Z TYPE   block TYPE (1-122) into\n"
    "                                                            the cell X Y Z (0-255)\n"
    "                             TURN PLAYER remove X Y Z       empty the cell\n"
    "                             TURN PLAYER explode X Y Z R    explosion of radius R\n"
    "                                                            (1-1000 world units)\n"
    "                             TURN PLAYER water X Y Z        water into the cell\n"
    "                             TURN PLAYER spawn X Y Z        an enemy (team 2, 100 hit\n"
    "                                                            points) dropped onto the\n"
    "                                                            ground below the cell\n"
    "                             TURN PLAYER action A [P1..P5]  any action type A (1-255)\n"
    "                           or a command of the player's character (owner 10:PLAYER):\n"
    "                             state S (7), look X Y Z (8), move FORWARD STRAFE\n"
    "                             [DPITCH DYAW] (9; sticks -127..127 hundredths, with\n"
    "                             steps=N and use=ID[,ID..] for the record's bytes), jump\n"
    "                             (10), crouch (11), stand (12), build ID X Y Z FACE (13),\n"
    "                             sell X Y Z FACE (14), unlock ID (16), put ID SLOT (17),\n"
    "                             select SLOT (18), release [ID] (20), reload [ID] (21),\n"
    "                             closedoor (22), level N (23); and link X Y Z X2 Y2 Z2\n"
    "                             (31: one line block to another). A block named by\n"
    "                             its cell is looked up when the action is queued. TURN\n"
    "                             may be FIRST-LAST: the action is queued at each turn\n"
    "                           each optionally followed by owner=KIND:ID, target=KIND:ID,\n"
    "                           ownercell=X,Y,Z, targetcell=X,Y,Z (default owner: the\n"
    "                           player, kind 2; target: none, 255:-1). The five world\n"
    "                           operations travel as tap-world actions (type 1) with p1 =\n"
    "                           1 place, 2 remove, 3 explode, 4 water, 5 spawn, p2-p4 = the\n"
    "                           cell and p5 = the type or radius; an explosion does 1000\n"
    "                           damage to every team, natural ground and characters. Each\n"
    "                           operation that runs writes its sync-trace line (\"P add\n"
    "                           block (1)\", \"P remove block (1)\", \"P explode at X, Y, Z\n"
    "                           radius R\", \"P release water at X, Y, Z\", \"P spawn\n"
    "                           character ID at X, Y, Z\") and adds OP x 2^24 + X x 2^16 +\n"
    "                           Y x 2^8 + Z to the checksum. A bad line is an error\n"
    "                           naming its line (exit 1).\n"
    "                           --trace FILE: the sync trace of the run, one line each.\n"
    "                           --listen PORT: host the game as a local network session\n"
    "                           found on 127.0.0.1:PORT (0: a free port, named on standard\n"
    "                           error) as player 1 and wait for K other players (1-3,\n"
    "                           default 1); --connect PORT: join the host found on\n"
    "                           127.0.0.1:PORT as player P (2-4). Every player gives the\n"
    "                           same mode, type, seed, turns and actions. The session\n"
    "                           numbers its players in its own order; the actions' player\n"
    "                           numbers stay those given here.\n"
    "                           --online ADDR[:PORT]: play the game online through the\n"
    "                           realtime name server at ADDR (port 5058 over UDP when\n"
    "                           none is given), automatched with N-1 other players (N\n"
    "                           2-4, default 2) replaying the same game; the players are\n"
    "                           numbered 1 to N in their order of joining the room, and\n"
    "                           the actions' player numbers are those.\n"
    "                           --extra-draw TURN: draw once more from the synchronised\n"
    "                           generator after TURN, so that this side drifts out of sync.\n"
    "                           --wait SECONDS: how long to wait for the other players\n"
    "                           (1-3600, default 60)\n"
    "                           --attack TURN: player 1 presses the start-wave button at\n"
    "                           TURN (0 to N-1), as \"TURN 1 action 3\" in the script\n"
    "                           would: in survival the attack starts and the wave planner\n"
    "                           sends the level's squads\n"
    "                           --png FILE: after the last turn, draw the world headless\n"
    "                           with its characters into FILE (1024x768), seen from above\n"
    "                           a corner and framed on the barracks and 8 cells around it\n"
    "                           (the whole world without a barracks). Every run reads the\n"
    "                           game's models from the resources beside the program, as\n"
    "                           the game does: their clips and attachment points shape it\n"
    "                           --save-at TURN --save FILE: after TURN (0 to N-1) the game\n"
    "                           is saved into FILE as a saved game (version 6) would be\n"
    "                           --load FILE: the game starts from the saved game FILE\n"
    "                           (versions 4-6) instead of a new world, with the file's\n"
    "                           terrain type and seed, as a new game: its turns, srands\n"
    "                           and checksum start at 0 and the script's turns count from\n"
    "                           there; \"loaded srands <draws> cs <checksum>\" comes before\n"
    "                           the first turn's line\n"
    "                           --watch P: after each turn's line, \"player P cell X Y Z\n"
    "                           pos X Y Z state S hp H dead D gold G minerals M\" for\n"
    "                           player P's character (positions with two decimals)\n"
    "  battle --seed S [--turns N] [--png FILE]\n"
    "                           a scripted battle, headless, from seed S (0-2147483647)\n"
    "                           for N turns (1-1000000, default 900) through the turn\n"
    "                           engine and the game update: on a flat generated 64x24x64\n"
    "                           world, a barracks in the middle with its guns (type 3),\n"
    "                           power blocks (70) for every turret, one turret of each\n"
    "                           kind (56-69, 104, and the lamps 76, 77) on a ring 4 cells\n"
    "                           around it, and 30 enemies of seven types in waves of 6\n"
    "                           every 3 seconds, entering 16 cells out and walking to the\n"
    "                           barracks; the Spotlight shines 8 cells north of the\n"
    "                           barracks, and 6 seconds in the nuke is launched at the\n"
    "                           enemy nearest the barracks. Prints one fact a line: seed,\n"
    "                           turns, \"turret <type> placed <n> shots <turns in which\n"
    "                           one fired> kills <k>\" per turret kind in type order (a kill\n"
    "                           is the aiming turret's that fired last, else the one whose\n"
    "                           last attack landed within 250 units), \"lamp <type> placed\n"
    "                           <n> lit-turns <turns with a lit target>\", other-kills\n"
    "                           (kills no turret explains), kills (the session's count),\n"
    "                           enemies (that came), enemies-alive, enemy-hit-points,\n"
    "                           turrets-standing, turret-hit-points (summed, rounded down),\n"
    "                           barracks-hp, srands and cs. The same arguments print the\n"
    "                           same lines. --png FILE: half-way through, draw the battle\n"
    "                           headless into FILE (1024x768), seen from above a corner\n"
    "                           and framed on the barracks and 9 cells around it\n"
    "  save --seed S --type T --fortress all-blocks OUT\n"
    "                           build the test fortress on a generated 48x30x48 world of\n"
    "                           terrain type T (0-9) from seed S (0-2147483647) in a\n"
    "                           single-player survival game: a barracks, one block of\n"
    "                           every type the block factory makes (on a support block\n"
    "                           where the ground refuses it), a second teleporter, a\n"
    "                           linked zip-line pair, add-ons on every face direction, a\n"
    "                           crate holding resources and an aimed spotlight; save it\n"
    "                           as a saved game into OUT (through a temporary file) and\n"
    "                           print one \"key value\" a line: fortress, types (placed),\n"
    "                           refused <type> for each type that could not be placed,\n"
    "                           version, the header fields, block-records,\n"
    "                           empty-cell-records, bytes and digest (64-bit FNV-1a of\n"
    "                           every cell: 0 when empty, the type of a placeholder or of\n"
    "                           untouched natural ground (full hit points, no add-ons), else\n"
    "                           the cell's 40-byte saved record without the structure's\n"
    "                           running id and the shade of natural ground and plants;\n"
    "                           x outermost, then y, then z)\n"
    "  load FILE                load the saved game FILE headless as the game does and\n"
    "                           print version, the header fields (in the version 6\n"
    "                           layout), block-records and empty-cell-records (versions\n"
    "                           4-6), bytes, phase, blocks and digest (as save prints\n"
    "                           it). A damaged or unreadable file prints the load error\n"
    "                           (exit 1)\n"
    "  contact-sheet DIR [--resources RES]\n"
    "                           write a PNG page per texture into DIR: the texture with its\n"
    "                           frames outlined and each frame enlarged with its name\n"
    "                           (RES: the resource folder, default: resources beside the program)\n"
    "\n"
    "replay, battle, save and load read the game's models from the resources beside the\n"
    "program; their clips and bounds shape the game, so a run that could not load one\n"
    "names the missing models and the folder and fails (exit 1).\n";

// Returns the exit code as well as printing, so that a parser can end with `return
// usageError(...)`. The code is 2 for a bad command line, while the failures reported further down
// in this program return 1, which lets a script tell the two apart.
int usageError(const std::string& error)
{
    std::fprintf(stderr, "cindervale-tool: %s\n%s", error.c_str(), kUsage);
    return 2;
}

// Steps i onto the value of the option at args[i] and marks it given; the
// usage error when the option came before or has no value, else empty.
std::string takeOptionValue(const std::vector<std::string>& args, size_t& i, bool& given)
{
    // Tested before the value, so a repeated option is reported as repeated even when it is also
    // the last argument. On either error i and given stay as they were.
    if (given)
        return args[i] + " is given twice";
    // The next argument counts as the value whatever it looks like: in `--seed --type` the text
    // "--type" goes to the number parser of --seed, which refuses it.
    if (i + 1 >= args.size())
        return args[i] + " needs a value";
    ++i;
    // This is the caller's own flag, so once the loop is over it also tells which options were
    // present. i now stands on the value, and the ++i of the caller's loop moves on to the next
    // option.
    given = true;
    return std::string();
}

// Whole decimal numbers in the int32 range, nothing else.
bool parsePlayer(const char* text, int32_t& player)
{
    // strtol turns an empty text into 0 and leaves end on the terminator, which the test below
    // would accept as a number, so it is refused here.
    if (*text == '\0')
        return false;
    char* end = nullptr;
    // strtol leaves errno alone when it succeeds, so an ERANGE left over from an earlier call
    // would make a good number look too large.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Each test catches another input: "12x" stops at the x, a number too long for long sets
    // ERANGE, and 2147483648 fits a 64-bit long but not an int32. A text without digits leaves end
    // at its start, so the first test refuses it too. Negative numbers pass, and callers that want
    // none go through parseBounded.
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    // The only write to player, so a refused text leaves the caller's default in place.
    player = static_cast<int32_t>(value);
    return true;
}

// Reads all the arguments before it builds anything, then makes the table's text, tears the
// catalogue down and prints. With --help or a bad argument the catalogue is never touched.
int runCatalogue(const std::vector<std::string>& args)
{
    // The default asks for the template table. A negative number given by hand also skips the
    // building of a player's table below.
    int32_t player = -1;
    bool playerGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Arguments are taken in order, so --help is honoured only if nothing before it was
        // refused: `--help --foo` prints the help and returns 0, `--foo --help` is a usage error.
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--player") {
            if (playerGiven)
                return usageError("--player is given twice");
            if (i + 1 >= args.size())
                return usageError("--player needs a player number");
            if (!parsePlayer(args[i + 1].c_str(), player))
                return usageError("--player needs a whole number, not \"" + args[i + 1] + "\"");
            playerGiven = true;
            // Steps onto the value; without this the next pass would read the number as an unknown
            // argument.
            ++i;
        } else {
            return usageError("catalogue: unknown argument \"" + args[i] + "\"");
        }
    }

    // The template is built first, as when the game loads its content; a
    // player's table is then built over it.
    rebuildBuildableObjectTemplates();
    if (player >= 0)
        createBuildableObjects(player);
    const std::string text = CatalogueListing::table(player);
    // The text is a string of its own and no longer needs the catalogue, which can therefore go
    // before the output. The early return on a failed write then has nothing to clean up.
    BuildableObjectCatalogue::get().destroyAll();
    flushReleasedObjects();

    // A full count from fwrite only shows that the bytes reached the buffer of stdout. The flush
    // brings out an error such as a full disk while it can still change the exit code.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "cindervale-tool: catalogue: cannot write the table: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// A whole decimal number in [min, max], nothing else.
bool parseBounded(const char* text, long min, long max, int32_t& out)
{
    // Parsed into a local first, so out changes only when the number also lies in the range, and a
    // refused text keeps the default of the caller's field. Both ends of the range are allowed
    // values.
    int32_t value = 0;
    if (!parsePlayer(text, value) || value < min || value > max)
        return false;
    out = value;
    return true;
}

// Splits the text at each 'x' and wants exactly three numbers of 1 to 256, in the order x, y, z.
// "80x30" fails on the count and "80x30x" on its last part, which is empty. The request is written
// only after all the checks, so a refused size never leaves it half changed.
bool parseSize(const std::string& text, WorldgenReport::Request& request)
{
    std::vector<int32_t> parts;
    size_t start = 0;
    while (true) {
        const size_t cut = text.find('x', start);
        // For "80x30x80" start is 0, 3 and 6, and cut is 2, 5 and then npos, with which the last
        // part takes the rest of the text.
        const std::string part = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        int32_t value = 0;
        if (!parseBounded(part.c_str(), 1, 256, value))
            return false;
        parts.push_back(value);
        // The way out sits behind the push, so that the last part, which has no 'x' after it, is
        // counted too. When the text ends in 'x', start becomes its length, a position that find
        // and substr accept and that gives an empty part.
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    if (parts.size() != 3)
        return false;
    request.sizeX = parts[0];
    request.sizeY = parts[1];
    request.sizeZ = parts[2];
    return true;
}

// The resource folder beside the program, as the game finds it.
std::string defaultResourceDir(const char* program);

// The world drawn into a PNG; the report is printed as without --png.
int writeWorldPicture(const WorldgenReport::Request& request, const std::string& path, WorldPicture::View view,
                      const char* program)
{
    WorldPicture picture;
    std::string error;
    // Started before the world is generated: at this return there is no terrain yet that would
    // have to be disposed of.
    if (!picture.start(defaultResourceDir(program), 1024, 768, error)) {
        std::fprintf(stderr, "cindervale-tool: worldgen: cannot draw headless: %s\n", error.c_str());
        return 1;
    }
    // The terrain is this function's to give back through dispose. There is no return between the
    // two calls, and one added there would have to dispose of it and stop the picture first.
    Terrain* terrain = WorldgenReport::build(request);
    const std::string text = WorldgenReport::describe(*terrain, request);
    std::vector<uint8_t> rgba;
    // The result is kept instead of being acted on at once, so that the terrain and the picture
    // are released whether or not the drawing worked. They go in the reverse of the order in which
    // they were made.
    const bool drawn = picture.draw(*terrain, view, rgba, error);
    WorldgenReport::dispose(terrain);
    picture.stop();
    if (!drawn) {
        std::fprintf(stderr, "cindervale-tool: worldgen: cannot draw the world: %s\n", error.c_str());
        return 1;
    }
    // The file comes before the report, so a report on standard output means that the picture was
    // written. The size is asked of the picture after stop(), so its getters have to keep their
    // values past that call.
    if (!WorldPicture::writePng(path, rgba, picture.getWidth(), picture.getHeight(), error)) {
        std::fprintf(stderr, "cindervale-tool: worldgen: %s\n", error.c_str());
        return 1;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "cindervale-tool: worldgen: cannot write the report: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// Reads the options into a request, whose own defaults stand for what was not given, and then
// either draws and reports through writeWorldPicture or only reports. No world is generated until
// the whole command line has been accepted.
int runWorldgen(const std::vector<std::string>& args, const char* program)
{
    WorldgenReport::Request request;
    bool typeGiven = false;
    bool seedGiven = false;
    bool sizeGiven = false;
    bool pngGiven = false;
    bool viewGiven = false;
    std::string png;
    WorldPicture::View view = WorldPicture::View::oblique;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg != "--type" && arg != "--seed" && arg != "--size" && arg != "--png" && arg != "--view")
            return usageError("worldgen: unknown argument \"" + arg + "\"");
        // Refers to the flag of this option, which takeOptionValue tests and sets. The last arm
        // takes whatever the test above let through, so a new option needs a place in both, or it
        // would share the flag of --view and count as a repeat of it.
        bool& given = arg == "--type"   ? typeGiven
                      : arg == "--seed" ? seedGiven
                      : arg == "--size" ? sizeGiven
                      : arg == "--png"  ? pngGiven
                                        : viewGiven;
        if (const std::string error = takeOptionValue(args, i, given); !error.empty())
            return usageError(error);
        // takeOptionValue has moved i, so args[i] is the value by now, while arg still refers to
        // the name of the option before it.
        const std::string& value = args[i];
        // In these tests the comparison with the name comes first, so a parser runs only for its
        // own option. The parser writes straight into the request, and no further assignment
        // follows.
        if (arg == "--type" && !parseBounded(value.c_str(), 0, 9, request.type))
            return usageError("--type needs a terrain type 0-9, not \"" + value + "\"");
        if (arg == "--seed" && !parseBounded(value.c_str(), 0, INT32_MAX, request.seed))
            return usageError("--seed needs a whole number 0-2147483647, not \"" + value + "\"");
        if (arg == "--size" && !parseSize(value, request))
            return usageError("--size needs XxYxZ with each size 1-256, not \"" + value + "\"");
        if (arg == "--png") {
            // Only the form of the name is looked at: an empty one or one ending in a slash cannot
            // be a file. Whether the file can be written shows only after the world has been
            // generated and drawn.
            if (value.empty() || value.back() == '/')
                return usageError("--png needs a file name, not \"" + value + "\"");
            png = value;
        }
        if (arg == "--view") {
            if (value != "top" && value != "oblique")
                return usageError("--view needs top or oblique, not \"" + value + "\"");
            view = value == "top" ? WorldPicture::View::top : WorldPicture::View::oblique;
        }
    }
    // Can be asked only after the loop, since the options come in any order. The flags are needed
    // because 0 is a valid type and a valid seed, so the values cannot tell whether they were
    // given.
    if (!typeGiven || !seedGiven)
        return usageError("worldgen needs --type and --seed");
    // view has a default, so only its flag shows that the option was used without a picture to
    // apply it to.
    if (viewGiven && !pngGiven)
        return usageError("--view needs --png");
    if (pngGiven)
        return writeWorldPicture(request, png, view, program);

    const std::string text = WorldgenReport::generate(request);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "cindervale-tool: worldgen: cannot write the report: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// The resource folder beside the program, as the game finds it.
std::string defaultResourceDir(const char* program)
{
    // The name the program was started by is only the fallback, as it can be a bare word found
    // through PATH with no folder in it. On Linux the link read below names the running file
    // itself, whatever the current folder is.
    std::string path = program;
    char resolved[4096];
    // readlink adds no terminator but returns the length, hence the assign with a count. When the
    // link cannot be read it returns -1 and path keeps the program's name.
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0)
        path.assign(resolved, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // "/opt/game/cindervale-tool" gives "/opt/game/resources". A name without a slash gives
    // "./resources", which depends on the current folder.
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/resources";
}

// Works in two steps: the loop checks each option by itself, in any order, and the tests after it
// check which options need or exclude each other. The game starts only when both steps have
// passed, and the exit code of ReplayGame::run is returned as it is.
int runReplay(const std::vector<std::string>& args, const char* program)
{
    ReplayGame::Options options;
    options.resourceDir = defaultResourceDir(program);
    struct Flag {
        const char* name;
        bool given;
    };
    // A row makes an option known and also remembers that it was given. An option handled further
    // down but without a row here would be refused as unknown.
    Flag flags[] = {{"--mode", false},   {"--type", false},    {"--seed", false},   {"--turns", false},
                    {"--actions", false}, {"--trace", false},   {"--listen", false}, {"--peers", false},
                    {"--connect", false}, {"--player", false},  {"--extra-draw", false}, {"--wait", false},
                    {"--attack", false}, {"--png", false},    {"--save-at", false}, {"--save", false},
                    {"--load", false},   {"--watch", false},   {"--online", false}, {"--players", false}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Stays null when no row matches. Names are compared whole, so --save and --save-at, or
        // --player and --players, cannot be taken for each other.
        Flag* flag = nullptr;
        for (Flag& f : flags)
            if (arg == f.name)
                flag = &f;
        if (!flag)
            return usageError("replay: unknown argument \"" + arg + "\"");
        if (const std::string error = takeOptionValue(args, i, flag->given); !error.empty())
            return usageError(error);
        const std::string& value = args[i];
        struct Bounds {
            const char* name;
            long min, max;
            int32_t* out;
            const char* what;
        };
        // The options with a whole number, each with its inclusive range, the field it fills and
        // the words for its error message. --listen allows 0, which asks for a free port, while
        // --connect needs the number of a real one. The largest turn, 999999, is the last one of
        // the longest run, as 1000000 turns are counted from 0.
        const Bounds numbers[] = {
            {"--mode", 0, 4, &options.mode, "a game mode 0-4"},
            {"--type", 0, 9, &options.type, "a terrain type 0-9"},
            {"--seed", 0, INT32_MAX, &options.seed, "a whole number 0-2147483647"},
            {"--turns", 1, 1000000, &options.turns, "a turn count 1-1000000"},
            {"--listen", 0, 65535, &options.listenPort, "a port 0-65535"},
            {"--peers", 1, 3, &options.peers, "a player count 1-3"},
            {"--connect", 1, 65535, &options.connectPort, "a port 1-65535"},
            {"--player", 2, 4, &options.player, "a player number 2-4"},
            {"--extra-draw", 0, INT32_MAX, &options.extraDrawTurn, "a turn 0 or more"},
            {"--wait", 1, 3600, &options.waitSeconds, "a number of seconds 1-3600"},
            {"--attack", 0, 999999, &options.attackTurn, "a turn 0-999999"},
            {"--save-at", 0, 999999, &options.saveAtTurn, "a turn 0-999999"},
            {"--watch", 1, 255, &options.watchPlayer, "a player number 1-255"},
            {"--players", 2, 4, &options.onlinePlayers, "a player count 2-4"},
        };
        // Keeps a number out of the file names: without it the value of --turns would go on into
        // the branch for paths below, match none of its names and end up as picturePath.
        bool numeric = false;
        for (const Bounds& b : numbers) {
            if (arg != b.name)
                continue;
            numeric = true;
            // For `--turns 0` the message reads: --turns needs a turn count 1-1000000, not "0".
            if (!parseBounded(value.c_str(), b.min, b.max, *b.out))
                return usageError(arg + " needs " + b.what + ", not \"" + value + "\"");
        }
        if (!numeric && arg == "--online") {
            std::string host, reason;
            int32_t port = 0;
            // Taken apart only to refuse a bad address before the game is set up. The host and
            // port found here are dropped, and the text as it was typed goes on in the options.
            if (!parseServerAddress(value, host, port, reason))
                return usageError("--online " + reason);
            options.onlineServer = value;
        } else if (!numeric) {
            // Left at this point are --actions, --trace, --save, --load and --png. The conditions
            // below choose a field by reference and the value is assigned to it. --png has no test
            // of its own but takes the last arm, so another file option needs an arm before that
            // one.
            if (value.empty() || value.back() == '/')
                return usageError(arg + " needs a file name, not \"" + value + "\"");
            (arg == "--actions"  ? options.actionsPath
             : arg == "--trace"  ? options.tracePath
             : arg == "--save"   ? options.savePath
             : arg == "--load"   ? options.loadPath
                                 : options.picturePath) = value;
        }
    }
    // Looks a flag up for the tests below. A name that is not in the table gives false, so a
    // misspelt one would make its test misjudge the command line without any message.
    auto given = [&](const char* name) {
        for (const Flag& f : flags)
            if (std::strcmp(f.name, name) == 0)
                return f.given;
        return false;
    };
    // The file settles the terrain type and the seed, so giving them as well is an error rather
    // than being quietly ignored. The mode and the number of turns are not taken from it and stay
    // required.
    if (given("--load")) {
        if (given("--type") || given("--seed"))
            return usageError("--load takes the terrain type and seed from the file: no --type or --seed");
        if (!given("--mode") || !given("--turns"))
            return usageError("replay --load needs --mode and --turns");
    } else if (!given("--mode") || !given("--type") || !given("--seed") || !given("--turns")) {
        return usageError("replay needs --mode, --type, --seed and --turns");
    }
    // The two flags differ when exactly one was given: a turn without a file has nowhere to save
    // to, and a file without a turn has no moment to save at. With neither, the run simply saves
    // nothing.
    if (given("--save-at") != given("--save"))
        return usageError("--save-at and --save go together");
    // Turns count from 0, so with `--turns 100` the last turn to save after is 99. Both values
    // have to be known for this, which is why the test waits until the loop is over.
    if (given("--save-at") && options.saveAtTurn >= options.turns)
        return usageError("--save-at needs a turn below --turns");
    if (given("--listen") && given("--connect"))
        return usageError("--listen and --connect exclude each other");
    if (given("--peers") && !given("--listen"))
        return usageError("--peers needs --listen");
    // A joining side must say which player it is, because the lines of the action script are given
    // by player number. The hosting side is player 1, which is why the range of --player starts at
    // 2.
    if (given("--player") != given("--connect"))
        return usageError("--connect and --player go together");
    // With the test of --listen and --connect above, this leaves at most one of the three ways to
    // reach other players.
    if (given("--online") && (given("--listen") || given("--connect")))
        return usageError("--online excludes --listen and --connect");
    if (given("--players") && !given("--online"))
        return usageError("--players needs --online");
    // There is somebody to wait for only in one of the three kinds of shared game; in a game
    // played alone the option is refused rather than ignored.
    if (given("--wait") && !given("--listen") && !given("--connect") && !given("--online"))
        return usageError("--wait needs --listen, --connect or --online");
    // The same limit as for --save-at: a run of 100 turns never reaches turn 100, so the attack
    // would not start.
    if (given("--attack") && options.attackTurn >= options.turns)
        return usageError("--attack needs a turn below --turns");
    return ReplayGame::run(options, stdout, stderr);
}

// Fills BattleGame::Options and returns the exit code of the run. Only the seed is required:
// without --turns the default of the options stands, and without --png no picture path is set.
int runBattle(const std::vector<std::string>& args, const char* program)
{
    BattleGame::Options options;
    options.resourceDir = defaultResourceDir(program);
    bool seedGiven = false, turnsGiven = false, pngGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg != "--seed" && arg != "--turns" && arg != "--png")
            return usageError("battle: unknown argument \"" + arg + "\"");
        // The last arm can stand for --png because the test above has already refused every other
        // name.
        bool& given = arg == "--seed" ? seedGiven : arg == "--turns" ? turnsGiven : pngGiven;
        if (const std::string error = takeOptionValue(args, i, given); !error.empty())
            return usageError(error);
        const std::string& value = args[i];
        if (arg == "--seed" && !parseBounded(value.c_str(), 0, INT32_MAX, options.seed))
            return usageError("--seed needs a whole number 0-2147483647, not \"" + value + "\"");
        if (arg == "--turns" && !parseBounded(value.c_str(), 1, 1000000, options.turns))
            return usageError("--turns needs a turn count 1-1000000, not \"" + value + "\"");
        if (arg == "--png") {
            if (value.empty() || value.back() == '/')
                return usageError("--png needs a file name, not \"" + value + "\"");
            options.picturePath = value;
        }
    }
    if (!seedGiven)
        return usageError("battle needs --seed");
    return BattleGame::run(options, stdout, stderr);
}

// Takes three required options and one bare argument, the output file, which may stand before,
// between or after them. The options are tested first, so their values are used up by
// takeOptionValue and are not mistaken for the file name.
int runSave(const std::vector<std::string>& args, const char* program)
{
    SaveTool::SaveOptions options;
    options.resourceDir = defaultResourceDir(program);
    bool seedGiven = false, typeGiven = false, fortressGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--seed" || arg == "--type" || arg == "--fortress") {
            bool& given = arg == "--seed" ? seedGiven : arg == "--type" ? typeGiven : fortressGiven;
            if (const std::string error = takeOptionValue(args, i, given); !error.empty())
                return usageError(error);
            const std::string& value = args[i];
            if (arg == "--seed" && !parseBounded(value.c_str(), 0, INT32_MAX, options.seed))
                return usageError("--seed needs a whole number 0-2147483647, not \"" + value + "\"");
            if (arg == "--type" && !parseBounded(value.c_str(), 0, 9, options.type))
                return usageError("--type needs a terrain type 0-9, not \"" + value + "\"");
            if (arg == "--fortress") {
                // The one layout there is to choose. The option still has to be written out, as
                // the test after the loop demands it.
                if (value != "all-blocks")
                    return usageError("--fortress needs all-blocks, not \"" + value + "\"");
                options.fortress = value;
            }
        } else if (options.outPath.empty() && !arg.empty() && arg[0] != '-') {
            // Reached for the first bare argument only. Once outPath is filled the condition above
            // fails, so in `save a.sav b.sav` the second name is reported as unknown instead of
            // replacing the first.
            if (arg.back() == '/')
                return usageError("save needs a file name, not \"" + arg + "\"");
            options.outPath = arg;
        } else {
            return usageError("save: unknown argument \"" + arg + "\"");
        }
    }
    // The path needs no flag of its own: an empty argument is never stored, so an empty outPath
    // means that no file was named.
    if (!seedGiven || !typeGiven || !fortressGiven || options.outPath.empty())
        return usageError("save needs --seed, --type, --fortress and an output file");
    return SaveTool::runSave(options, stdout, stderr);
}

// Takes exactly one argument besides --help. path starts empty and doubles as the mark that the
// file was already named.
int runLoad(const std::vector<std::string>& args, const char* program)
{
    std::string path;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // One message serves a second file, an empty argument and anything that starts with a
        // dash. A file whose name does begin with a dash can still be given as "./-name".
        if (!path.empty() || arg.empty() || arg[0] == '-')
            return usageError("load: unknown argument \"" + arg + "\"");
        path = arg;
    }
    if (path.empty())
        return usageError("load needs a saved-game file");
    return SaveTool::runLoad(path, defaultResourceDir(program), stdout, stderr);
}

// Makes the output folder, lets ContactSheet write the pages into it, and then lists the pages on
// standard output and the errors on standard error.
int runContactSheet(const std::vector<std::string>& args, const char* program)
{
    std::string output, resources;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--resources") {
            if (i + 1 >= args.size())
                return usageError("--resources needs a folder");
            // The ++i inside the index moves onto the value, so that the loop goes on behind it
            // and does not take the folder for the output.
            resources = args[++i];
        } else if (output.empty() && !args[i].empty() && args[i][0] != '-') {
            output = args[i];
        } else {
            return usageError("contact-sheet: unknown argument \"" + args[i] + "\"");
        }
    }
    if (output.empty())
        return usageError("contact-sheet needs an output folder");
    // An empty text given with --resources also ends up with the folder beside the program.
    if (resources.empty())
        resources = defaultResourceDir(program);
    // This overload reports a failure through made instead of throwing. Parent folders are created
    // as needed, and a folder that already exists is not an error, so the command can be run again
    // into the same place.
    std::error_code made;
    std::filesystem::create_directories(output, made);
    if (made) {
        std::fprintf(stderr, "cindervale-tool: contact-sheet: cannot make %s: %s\n", output.c_str(), made.message().c_str());
        return 1;
    }
    std::vector<std::string> pages, errors;
    // Both lists are printed before the result counts, so a run that failed part of the way still
    // names the pages it reported. The exit code follows the returned value and not whether there
    // were errors to print.
    const bool ok = ContactSheet::writeTexturePages(resources, output, &pages, &errors);
    for (const std::string& page : pages)
        std::printf("page %s/%s\n", output.c_str(), page.c_str());
    for (const std::string& e : errors)
        std::fprintf(stderr, "cindervale-tool: contact-sheet: %s\n", e.c_str());
    return ok ? 0 : 1;
}

// A game played without some of its models is another game than its peers'
// (an empty resource folder beside a build that only built the tool).
int failOnMissingModels(const char* command, int status, const char* program)
{
    // Asked for only now, when the command is over: its run was an argument of this call and so
    // was finished before the body began.
    const std::set<std::string>& missing = missingModelNames();
    if (missing.empty())
        return status;
    // Each name brings its own leading blank, which is why the format below has none after its
    // second colon. The set is sorted, so the same names appear in the same order every time.
    std::string names;
    for (const std::string& name : missing)
        names += " " + name;
    std::fprintf(stderr, "cindervale-tool: %s: models missing from %s:%s\n", command,
                 defaultResourceDir(program).c_str(), names.c_str());
    // Turns a success into 1 but keeps a failure that already has a code: a usage error stays 2.
    return status == 0 ? 1 : status;
}

}  // namespace

// Chooses the subcommand by the first argument and passes on the rest. The name of the program
// goes along to the commands that may need the resource folder, as the fallback of
// defaultResourceDir; catalogue does without it.
int main(int argc, char** argv)
{
    // Has to come before the vector below is built: with argc 2 its range is empty, but with argc
    // 1 it would begin behind its end.
    if (argc < 2)
        return usageError("no command given");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "catalogue")
        return runCatalogue(args);
    if (command == "worldgen")
        return runWorldgen(args, argv[0]);
    // For replay, battle, save and load the exit code passes through the check for models that
    // could not be loaded. The other commands return theirs directly.
    if (command == "replay")
        return failOnMissingModels("replay", runReplay(args, argv[0]), argv[0]);
    if (command == "battle")
        return failOnMissingModels("battle", runBattle(args, argv[0]), argv[0]);
    if (command == "save")
        return failOnMissingModels("save", runSave(args, argv[0]), argv[0]);
    if (command == "load")
        return failOnMissingModels("load", runLoad(args, argv[0]), argv[0]);
    if (command == "contact-sheet")
        return runContactSheet(args, argv[0]);
    // Each branch above returns, so only a word that matched none of them gets here, and the
    // spelling has to be exact, including its case.
    return usageError("unknown command \"" + command + "\"");
}
