/*
 * Runs the main window's start-up against the shared launcher state, in a fixed order where each
 * step relies on what the earlier ones have set. If another instance already holds the lock, it
 * stops before any state, hook or setting is touched. After that it always returns true, because a
 * failed launcher-version check only leaves the window in its checking state. The single-instance
 * check, the runtime state and the settings come from shell helpers; the language, controls and
 * selected patch are then applied to the form.
 */
#include "app/launcher/startup.h"

#include <exception>

#include "platform/env.h"
#include "shell/compat_layers.h"
#include "shell/critical_update.h"
#include "shell/local_settings.h"
#include "shell/options_document.h"
#include "shell/runtime_state.h"
#include "shell/shell_hooks.h"
#include "shell/shell_texts.h"
#include "shell/single_instance.h"
#include "ui/skin_message_box.h"

namespace kestrow::app {

bool FormCreate(ui::TForm1& form, const std::string& update_public_key) {
    core::LauncherState& state = form.State();
    // The temporary path is stored first, before the single-instance check, so it is already set
    // whichever way that check goes.
    state.g_UserTemp = platform::TempPath();

    // This false return is the only one: the message is shown with no parent window, because the
    // form has not been set up yet.
    if (!shell::IsRunFirst()) {
        ui::ShowSkinMessage(nullptr, QString::fromUtf8(shell::kAlreadyRunningMessage));
        return false;
    }

    shell::InitRuntimeState(state);
    shell::InstallShellHooks(state);
    shell::LoadSettings();

    shell::OpenSettingsStore();
    const shell::LocalSettings local = shell::LoadLocalSettings();
    // The stored language is applied before InitControls builds the controls.
    form.setLanguage(local.language);
    form.ResetButtonOverlays();

    form.InitControls();
    form.RestoreSelectedPatch(shell::StoredPatchIndex());
    shell::ClearCompatLayers();

    // A critical update starts its update run here, before the launcher-version check below is
    // begun.
    if (shell::CheckCriticalUpdate(state))
        form.Start_Update();

    // Only the launcher-version check is guarded, so an exception from any earlier step reaches
    // the caller.
    try {
        selfupdate::SelfUpdateSettings settings;
        settings.public_key = update_public_key;
        settings.trusted_keys = state.trustedKeys;
        form.AutoUpdate(std::move(settings));
    } catch (const std::exception& e) {
        // The window stays in the checking state: canUpdate remains false.
        ui::ShowSkinMessage(&form, QString::fromUtf8("Error: ") + QString::fromStdString(e.what()));
    }
    // Reached even when AutoUpdate threw: the launcher keeps running with updating not yet
    // allowed.
    return true;
}

}  // namespace kestrow::app
