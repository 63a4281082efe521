#pragma once

#include <gtest/gtest.h>

#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"

// The application with a top layer of its own over a graphics object
// without GL.
class TopLayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        application = new VelmarApplication();
        application->setLoadingPause(false);
        top = new TopLayer();
        application->setTopLayer(top);
    }

    // The top layer is let go of before the application goes.
    void deleteApplication()
    {
        application->setTopLayer(nullptr);
        delete application;
    }

    // The texts of the message column, oldest first.
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        Layout* column = top->getMessageColumn();
        for (int32_t i = 0; i < column->getNumChildren(); ++i)
            texts.push_back(static_cast<LabelBox*>(column->getChildAt(i))->getTextField()->getText());
        return texts;
    }

    FakeGraphics fake;
    VelmarApplication* application = nullptr;
    TopLayer* top = nullptr;
};
