#pragma once

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationTransforms.h"

// A tween whose writes go through a transform type; float stands for a plain
// variable that nobody has to be told about.
template <class Transform>
class AnimationTemplated : public Animation {
public:
    float getValue() const override { return *field; }
    void setValue(float value) override { writeTweenedValue(transform, field, value); }

    Transform transform;

private:
    friend class AnimationManager;
    AnimationTemplated(AnimationManager* manager, const Transform& transform)
        : Animation(manager), transform(transform)
    {
    }
};
