// The dialog that offers a found update.
#pragma once

#include <string>

#include "appkit/NSAlert.h"
#include "update/UpdateManager.h"

// The alert for the update found by `manager`'s last query, in the host's language.
NSAlert MakeUpdateAlert(const UpdateManager& manager);

// Shows the alert (on the main thread) and acts on the answer: "to update" opens the product
// page, "Skip this version update" stores the version as skipped, "Next time" logs "取消".
void ShowUpdatePrompt(UpdateManager& manager);

// The alert that says why a check the user asked for found no answer to go by (`failure`,
// in English), with one button.
NSAlert MakeCheckFailureAlert(const std::string& failure);
void ShowCheckFailure(const std::string& failure);
