#include "game/app/Application.h"

Application::Application()
{
    className = "Application";
    defaultFont = kFontFile;
    secondaryFont = kFontFile;
}

Application::~Application() = default;

void Application::enterScreen()
{
    VelmarApplication::enterScreen();
}

void Application::update()
{
    VelmarApplication::update();
}

void Application::onQuit()
{
    VelmarApplication::onQuit();
}

void Application::onInterrupt()
{
    VelmarApplication::onInterrupt();
}

void Application::onMinimize()
{
    VelmarApplication::onMinimize();
}

void Application::onMaximize()
{
    VelmarApplication::onMaximize();
}
