/*
 * Mirrors the engine's text fields into native ones and carries editing events back. On global
 * event 8 the sync walks the live fields under their list lock, creates missing native fields,
 * pushes changes marked by dirty flags and then deletes natives whose field is gone. Events travel
 * the other way through a locked queue that global event 11 empties onto the dispatcher. The
 * keyboard delegate exists between global events 1 and 2, and native fields point to it just for
 * that time.
 */
#include "velmar/engine/input/TextInput.h"

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/KeyboardDelegate.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/services/Device.h"

namespace {

EventDispatcher& makeDispatcher()
{
    // Never destroyed: listeners may still leave it during static destruction.
    static auto* instance = new EventDispatcher();
    return *instance;
}

// Created on first use and not freed, as are the queue and the map below, so they work whatever
// the order of static construction and destruction.
std::mutex& queueLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::deque<Event*>& pendingEvents()
{
    static auto* queue = new std::deque<Event*>();
    return *queue;
}

// By the InputTextField's object id, which is never reused, so a new field
// at a dead one's address never inherits its native field.
struct NativeEntry {
    InputTextField* field = nullptr;
    NativeTextField* native = nullptr;
};
std::map<int32_t, NativeEntry>& nativeMap()
{
    static auto* map = new std::map<int32_t, NativeEntry>();
    return *map;
}

KeyboardDelegate* keyboardDelegate = nullptr;
// Initialised to a constant, so it is already 0 when the first hook's constructor runs in any
// file.
int moduleUsers = 0;

// Holds the field-list lock for a scope and releases it on every way out.
class FieldListGuard {
public:
    FieldListGuard() { InputTextField::fieldListLock().lock(); }
    ~FieldListGuard() { InputTextField::fieldListLock().unlock(); }
    FieldListGuard(const FieldListGuard&) = delete;
    FieldListGuard& operator=(const FieldListGuard&) = delete;
};

// Converts a field's box from units with y up to view points with y down. Units are multiplied by
// pixels per unit and divided by the screen scale; the viewport offset is already in pixels and is
// just divided. With both factors at 2, no offset and a screen height of 320, a field at y 10 and
// 30 high gets its top at 280.
void frameUpdate(InputTextField& field, NativeTextField& native)
{
    // A scale that is not yet set would otherwise divide by zero.
    const float c = screenScale > 0.0f ? screenScale : 1.0f;
    const float sx = screenMetrics.pixelsPerUnitX;
    const float sy = screenMetrics.pixelsPerUnitY;
    const float unrotatedWidth = screenMetrics.frameScreenWidth;
    const float unrotatedHeight = screenMetrics.frameScreenHeight;
    const float ox = static_cast<float>(screenMetrics.viewportX);
    const float oy = static_cast<float>(screenMetrics.viewportY);
    const float a = interfaceRotation;
    NativeTextField::Frame frame;
    // Angles other than 90 and -90, such as 0 and 180, take the upright layout. The tolerance
    // absorbs float error.
    if (std::fabs(std::fabs(a) - 90.0f) > 0.01f) {
        const float left = field.getLeft();
        frame = {sx / c * left + ox / c, sy / c * (unrotatedHeight - field.y - field.height) + oy / c,
                 sx / c * field.width, sy / c * field.height};
        native.transformRotation = field.rotation;
    } else if (std::fabs(a - 90.0f) <= 0.01f) {
        // Here p becomes the field's left edge: x 200 and width 100 give 150 when centred. The
        // axes swap, so y becomes the view's x, and width and height change places.
        float p = field.x;
        if (field.alignment == 2)
            p -= field.width;
        else if (field.alignment == 1)
            p -= field.width / 2.0f;
        frame = {sx / c * field.y + ox / c, sy / c * p + oy / c, sx / c * field.height, sy / c * field.width};
        native.transformRotation = 90.0f + field.rotation;
    } else {
        // At -90 the axis runs the other way, so p must be the right edge: x 200 and width 100,
        // centred, give 250, and with a screen height of 480 the view's top is at 230.
        float p = field.x;
        if (field.alignment == 0)
            p += field.width;
        else if (field.alignment == 1)
            p += field.width / 2.0f;
        frame = {sx / c * (unrotatedWidth - field.height - field.y) + ox / c, sy / c * (unrotatedHeight - p) + oy / c,
                 sx / c * field.height, sy / c * field.width};
        native.transformRotation = -90.0f + field.rotation;
    }
    native.setFrame(frame);
}

// Runs with the field-list lock held. Text and frame go across before focus is requested, so the
// keyboard attaches to a field that is already up to date.
void applyField(InputTextField& field, NativeTextField& native)
{
    // Worked out on every sync and not behind a flag, since a movie can start or stop without the
    // field changing.
    native.userInteractionEnabled = isMoviePlayingForSound() ? false : field.inputEnabled;
    if (field.styleDirty) {
        field.styleDirty = false;
        // An unknown border style falls back to 0, whereas a colour out of range leaves the native
        // field's previous colour in place.
        native.borderStyle = field.borderStyle >= 0 && field.borderStyle <= 3 ? field.borderStyle : 0;
        if (field.textColour >= InputTextField::kColourClear && field.textColour <= InputTextField::kColourWhite)
            native.textColour = field.textColour;
        if (field.backgroundColour >= InputTextField::kColourClear &&
            field.backgroundColour <= InputTextField::kColourWhite)
            native.backgroundColour = field.backgroundColour;
        native.autocorrection = field.autocorrection;
    }
    if (field.fontDirty) {
        field.fontDirty = false;
        native.fontName = field.fontName;
        // On device class 1 a size of 14 becomes 28.
        native.fontSize = static_cast<float>(field.fontSize) * (deviceClass == 1 ? 2.0f : 1.0f);
    }
    if (field.textDirty) {
        field.textDirty = false;
        native.text = field.text;
    }
    if (field.frameDirty) {
        field.frameDirty = false;
        frameUpdate(field, native);
    }
    // The native field is created at the origin, so its first sync has to place it even if nothing
    // marked the frame dirty.
    if (field.firstShow) {
        field.firstShow = false;
        frameUpdate(field, native);
    }
    // The request is used up even if the native field refuses. The delegate's begin callback runs
    // inside this call, while the field-list lock is still held.
    if (field.focusRequested) {
        field.focusRequested = false;
        native.becomeFirstResponder();
    }
    if (field.inputDirty) {
        field.inputDirty = false;
        native.userInteractionEnabled = field.inputEnabled;
    }
    // A turn of the interface moves fields that did not change themselves, so the angle is
    // compared on every sync.
    if (interfaceRotation != field.lastRotation) {
        frameUpdate(field, native);
        field.lastRotation = interfaceRotation;
    }
}

void onApplicationCreated(Event*)
{
    if (keyboardDelegate == nullptr)
        keyboardDelegate = new KeyboardDelegate();
    // Native fields created before this event were given a null delegate and get the real one
    // here.
    for (auto& [id, entry] : nativeMap())
        entry.native->delegate = keyboardDelegate;
}

void onApplicationDestroyed(Event*)
{
    // No native field may call a delegate that is gone.
    for (auto& [id, entry] : nativeMap())
        entry.native->delegate = nullptr;
    delete keyboardDelegate;
    keyboardDelegate = nullptr;
    textInputDispatcher.removeAllEventListeners();
}

void onMainThreadTick(Event*)
{
    syncNativeTextFields();
}

void onUpdateStep(Event*)
{
    deliverTextInputEvents();
}

}  // namespace

EventDispatcher& textInputDispatcher = makeDispatcher();

void queueTextInputEvent(Event* event)
{
    if (event == nullptr)
        return;
    std::lock_guard<std::mutex> guard(queueLock());
    pendingEvents().push_back(event);
}

void deliverTextInputEvents()
{
    // Swapping the queue out keeps the lock short: a listener may queue further events without
    // deadlocking on it, and those wait for the next delivery.
    std::deque<Event*> events;
    {
        std::lock_guard<std::mutex> guard(queueLock());
        events.swap(pendingEvents());
    }
    for (Event* event : events) {
        // The event is deleted right after dispatch, so a listener must copy what it wants to
        // keep.
        textInputDispatcher.dispatchEventObject(event);
        delete event;
    }
}

void syncNativeTextFields()
{
    FieldListGuard guard;
    std::map<int32_t, NativeEntry>& map = nativeMap();
    for (InputTextField* field : InputTextField::liveFields()) {
        // Looking up a new id inserts an empty entry, and its null native marks the field as not
        // yet created.
        NativeEntry& entry = map[field->getId()];
        if (entry.native == nullptr) {
            entry.field = field;
            entry.native = new NativeTextField(0.0f, 0.0f, field->width, field->height);
            // Alignment, placeholder and return key are copied at creation; applyField does not
            // refresh them.
            entry.native->textAlignment = field->alignment;
            entry.native->placeholder = field->placeholder;
            entry.native->returnKeyType = NativeTextField::kReturnKeyDone;
            entry.native->delegate = keyboardDelegate;
            entry.native->addToView();
        }
        applyField(*field, *entry.native);
    }
    bool removed = false;
    for (auto entry = map.begin(); entry != map.end();) {
        // Checked by id and not through entry.field, which may point to a destroyed object by now.
        if (InputTextField::findLive(entry->first) != nullptr) {
            ++entry;
            continue;
        }
        NativeTextField* native = entry->second.native;
        // Cleared before editing ends, so the delegate gets no end callback for a field that no
        // longer exists.
        native->delegate = nullptr;
        native->endEditing();
        native->removeFromSuperview();
        delete native;
        entry = map.erase(entry);
        removed = true;
    }
    if (removed) {
        // Makes the keyboard let go of the field that went.
        NativeTextField scratch(0.0f, 0.0f, 480.0f, 320.0f);
        scratch.addToView();
        scratch.removeFromSuperview();
    }
}

NativeTextField* getNativeTextField(const InputTextField* field)
{
    if (field == nullptr)
        return nullptr;
    auto entry = nativeMap().find(field->getId());
    return entry != nativeMap().end() ? entry->second.native : nullptr;
}

InputTextField* findTextFieldOfNative(const NativeTextField* native)
{
    // A field can die between two syncs while its entry remains, so the id is looked up again and
    // the result may be null.
    for (auto& [id, entry] : nativeMap())
        if (entry.native == native)
            return InputTextField::findLive(id);
    return nullptr;
}

KeyboardDelegate* getKeyboardDelegate()
{
    return keyboardDelegate;
}

TextInputModuleHook::TextInputModuleHook()
{
    // Every file that includes the header constructs its own hook, and the count lets just the
    // first register. Otherwise each sync and delivery would run once per file.
    if (moduleUsers++ != 0)
        return;
    addGlobalEventListener(1, FunctorWrapper(&onApplicationCreated));
    addGlobalEventListener(2, FunctorWrapper(&onApplicationDestroyed));
    addGlobalEventListener(8, FunctorWrapper(&onMainThreadTick));
    addGlobalEventListener(11, FunctorWrapper(&onUpdateStep));
}

TextInputModuleHook::~TextInputModuleHook()
{
    // The callbacks stay registered until the last hook is destroyed.
    if (--moduleUsers != 0)
        return;
    removeGlobalEventListener(1, FunctorWrapper(&onApplicationCreated));
    removeGlobalEventListener(2, FunctorWrapper(&onApplicationDestroyed));
    removeGlobalEventListener(8, FunctorWrapper(&onMainThreadTick));
    removeGlobalEventListener(11, FunctorWrapper(&onUpdateStep));
}
