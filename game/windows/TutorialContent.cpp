/*
 * Fills a help window with topics and pages from two constant tables, then adds one page for each
 * enemy type in a fixed id range. Topics go in before pages, because addPage makes a topic of its
 * own for an id it does not know. Content is added only while the window has no topics, so a
 * repeated call does not double it. A call with a window ends by refreshing the seen flags if that
 * window is the game's own kind. The overload without a parameter hands on the current tutorial
 * window, which may be null.
 */
#include "game/windows/TutorialContent.h"

#include <string>

#include "game/characters/Enemy.h"
#include "game/windows/GameTutorialWindow.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Has to equal the id of the Enemies row in kTopics. With an id that is not in that table, addPage
// would create an extra topic titled with the first enemy's name.
constexpr int32_t kEnemyTopic = 7;
// An enemy type doubles as the tutorial id of its page, so this range must stay clear of the ids
// in kPages, which run from 0 to 41. Pages that share an id land in the same deque, and
// getTutorialPage hands out just the first of them.
constexpr int32_t kFirstEnemyType = 5610;
// Inclusive: 5610 to 5630 gives 21 enemy pages.
constexpr int32_t kLastEnemyType = 5630;
// The kPages row whose body addContent completes. If that row is renumbered, this has to follow,
// or its text would break off at "submitted to the".
constexpr int32_t kSurvivalTutorial = 17;

struct TopicRow {
    int32_t id;
    const char* title;
};

// Rows are added in this order, and the first one becomes the window's current topic.
constexpr TopicRow kTopics[] = {
    {0, "Gameplay"},  {1, "Survival Mode"}, {2, "Quickstart Mode"}, {3, "Sandbox Mode"},
    {4, "Co-Op Mode"}, {5, "Arena Mode"},   {6, "Crafting"},        {7, "Enemies"},
};

struct PageRow {
    // Key for presentTutorial, and also the display order: showTopic walks the pages by ascending
    // id. Building Walls, id 6, therefore stands between ids 4 and 7 although its row comes after
    // id 9.
    int32_t id;
    // An id from kTopics, or -1 for a page that belongs to no topic. Such a page makes no row in
    // the topic list and shows when presentTutorial asks for its id, as with 26 for Using
    // Spotlights.
    int32_t topic;
    const char* title;
    const char* body;
};

// In registration order; the survival page's body ends with the game
// network's name, added when it is registered.
constexpr PageRow kPages[] = {
    {0, 0, "Moving Around",
     "Press and hold the bottom-left corner of the screen to move around. Use the up and down buttons at the right "
     "of the screen to change altitude when you're flying."},
    {2, 0, "Walking and Climbing",
     "Your character walks over the ground and steps up single blocks on its own. Jump to climb higher walls, and "
     "drag across the screen to look around."},
    {3, 0, "Placing your Barracks",
     "Mineral deposits are important blocks that are scattered around the map. Try to place your barracks near as "
     "many as possible, but also make sure it is protected. If your barracks is destroyed, you lose the game."},
    {4, 0, "Building Blocks",
     "To build a block, select it from the buttons at the bottom of the screen, and tap the ground where you want "
     "to place it. Tap the pause button in the upper-right corner to browse and equip different blocks."},
    {7, 0, "Mining Minerals",
     "Build a mine on top of a mineral deposit to collect minerals over time. Minerals pay for turrets and other "
     "advanced blocks, so claim as many deposits as you can defend."},
    {8, 0, "Powering Blocks",
     "Turrets, mines, and other blocks must be powered by building a power block nearby. You can check a power "
     "block's energy radius by selecting it with the pointer icon."},
    {9, 0, "Running out of Power",
     "Every powered block draws from the power blocks around it. When their energy runs low, your blocks stop "
     "working: build more power blocks or spread your defences out."},
    {6, 0, "Building Walls",
     "Walls slow the enemies down and keep them away from your barracks. Build them thick and high, and leave the "
     "enemies a long way around under the fire of your turrets."},
    {10, 0, "Turrets",
     "Turrets fire at enemies in their range on their own while they are powered. Place them behind your walls "
     "where they can cover the paths the enemies take."},
    {11, 0, "Selecting Objects",
     "Choose the pointer icon and tap a block or a character to select it. A selected object shows its health and "
     "the actions you can take with it, such as upgrading, repairing or targeting."},
    {12, 0, "Equipping your Character",
     "Before each wave, open the pause menu to choose the weapons and equipment your character carries. Equipped "
     "items appear in the slots at the bottom of the screen."},
    {13, 0, "Collecting Gold",
     "Defeated enemies sometimes drop gold. Walk over it to pick it up before it disappears, and spend it on new "
     "blocks and turrets."},
    {14, 0, "The Night",
     "When it's dark, your turrets cannot target unlit enemies. You will have to build a variety of lights to "
     "illuminate the incoming horde! Standard lights are a good short range source of light, while spotlights must "
     "be manually targeted and can illuminate areas at longer range."},
    {17, 1, "About Survival Mode",
     "Survival mode consists of alternating phases of building and defending your base. You can save and retry "
     "waves as often as you'd like in this mode to gradually get further.\n\nNote if you play on the easier "
     "difficulty, you will earn less experience and rare minerals, and your score will not be submitted to the "},
    {18, 1, "Build Phase",
     "Between waves you have time to build. Place blocks, turrets and lights, then tap the start button when your "
     "defences are ready for the next wave."},
    {19, 1, "Attack Phase",
     "During a wave the enemies march on your barracks from the compass directions. Fight alongside your turrets "
     "and repair what they break until the last enemy falls."},
    {20, 1, "Upgrading Your Barracks",
     "Select your barracks to upgrade it. A stronger barracks survives more hits and lets you build better blocks, "
     "so upgrade it as the waves grow harder."},
    {21, 2, "About Quickstart Mode",
     "Quickstart mode drops you into a ready-made base with a few waves to beat. It is the fastest way to jump in "
     "and try the game's turrets and equipment."},
    {22, 2, "Build Phase",
     "Use the short build phase to shore up the base you were given. Add turrets where the walls are weakest, then "
     "start the wave."},
    {23, 2, "Attack Phase",
     "Hold off the attack until the wave ends. Your score grows with every enemy defeated and every wave survived."},
    {24, 3, "About Sandbox Mode",
     "Sandbox mode gives you the world to build in without the pressure of waves. Build freely and save your "
     "creations to share them."},
    {25, 3, "Enemy Attacks",
     "In sandbox mode you decide when the enemies come. Call an attack whenever you want to test your fortress."},
    {15, 6, "Crafting Mods",
     "You earn different rare resources by playing on different maps. Rare resources are used to craft mods, "
     "which are permanent upgrades for blocks, turrets and equipment. Try to equip as many mods as you can to "
     "survive longer and longer!"},
    {16, 6, "Mod Slots",
     "Each block or equipment comes with a default number of mod slots. If you fill all of them, you can craft "
     "additional slots, but for a high price. You can also destroy mods, but you will receive nothing back for "
     "them - so upgrade carefully!"},
    {26, -1, "Using Spotlights",
     "Spotlights light up enemies far away. Select a spotlight and give it a target to sweep its beam where the "
     "enemies come from."},
    {27, -1, "Using Nukes",
     "A nuke destroys everything in a wide area when it goes off, your own blocks included. Place it well away "
     "from your base and wait for the horde."},
    {28, -1, "Using Flares",
     "Flares light an area for a short time. Fire them where enemies gather at night so your turrets can see them."},
    {29, -1, "Using Teleporters",
     "Build two teleporters and link them to move between them in an instant. They help you reach the far side of "
     "your base quickly."},
    {30, -1, "Restoring HP With Farms",
     "Farms grow food over time. Walk up to a grown farm to eat and restore your character's health."},
    {37, -1, "Using Zip Lines and Lift Lines",
     "Zip lines and lift lines carry your character between two points. Connect them across your base and ride "
     "them to get around fast."},
    {31, -1, "Tap These for Tutorial Info",
     "When you see a tutorial button pop up, tap it to read valuable information about how to play the game."},
    {32, -1, "Using a Jump Pack",
     "The jump pack launches your character high into the air. Use it to leap over walls and reach high places."},
    {33, 0, "Using Bots",
     "Bots are allies that fight and build alongside you. Choose a bot before a game starts on the equip screen "
     "and it will follow you into battle."},
    {34, 4, "About Co-Op Mode",
     "In co-op mode you and your friends defend one base together. Build and fight side by side to survive as "
     "many waves as you can."},
    {35, 4, "Mods in Co-Op Mode",
     "The mods that you crafted for your player's equipment and bots will work in co-op mode, but the mods that "
     "you crafted for your blocks will not."},
    {36, 4, "Entering Your Barracks",
     "Walk into your barracks to rest and to build from inside it. Step back out when you are ready to fight."},
    {38, 5, "About Arena Mode",
     "In arena mode players build their own bases and send waves of enemies at each other. The last barracks "
     "standing wins."},
    {40, 5, "Powering Player Turrets",
     "Player turrets need power like any other turret. Build power blocks near them or they will not fire."},
    {41, 5, "Arena Turrets",
     "Arena turrets defend your base against the enemies your opponents send. Place them to cover every way in."},
};

// Appends without looking for earlier entries: a second run on the same window would double the
// topic rows and the pages. The caller therefore checks first that the topics are empty.
void addContent(TutorialListWindow* window)
{
    for (const TopicRow& topic : kTopics)
        window->addTopic(topic.id, topic.title);
    for (const PageRow& page : kPages) {
        std::string body = page.body;
        // The table text ends in a space and the suffix starts with one, so the service name drops
        // in between as its own word. Without a game network an empty name is used instead of
        // calling through a null pointer. The brackets are needed because + binds tighter than the
        // conditional.
        if (page.id == kSurvivalTutorial)
            body += (currentGameNetwork != nullptr ? currentGameNetwork->getServiceName() : std::string()) +
                    " leaderboards.";
        window->addPage(page.id, page.topic, page.title, body, std::string());
    }
    // The type serves as the tutorial id, so presentTutorial(5610) opens the Enemies topic at the
    // first enemy. The type's name and description become title and body.
    for (int32_t type = kFirstEnemyType; type <= kLastEnemyType; ++type) {
        const EnemyTypeInfo info = getEnemyTypeInfo(type);
        window->addPage(type, kEnemyTopic, info.name, info.description, std::string());
    }
}

}  // namespace

void registerTutorialContent(TutorialListWindow* window)
{
    // Also covers the overload below, which passes its pointer on unchecked.
    if (window == nullptr)
        return;
    // Once a run: a second call only refreshes the seen flags.
    if (window->getTopics().empty())
        addContent(window);
    // Comes after the pages are added, since the flags belong to them. A window of another type
    // fails the cast and keeps its content without this refresh.
    if (auto* game = dynamic_cast<GameTutorialWindow*>(window))
        game->refreshSeenTopics();
}

// currentTutorialWindow is read at the time of the call, so the window has to exist by then;
// otherwise nothing is registered.
void registerTutorialContent()
{
    registerTutorialContent(currentTutorialWindow);
}
