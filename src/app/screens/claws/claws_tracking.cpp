/*
 * Visits each instance once per pass, skipping any the notifier already polls or holds a report
 * for; a configuring instance starts polling in preference to being seeded from its stored logs.
 */
#include "screens/claws/claws_tracking.h"

#include "core/console.h"
#include "providers/provision_progress_provider.h"

void runTrackingPass(const std::vector<Claw>& claws, MultiProvisionProgressNotifier& progress) {
    for (const Claw& claw : claws) {
        if (progress.isTracking(claw.id()) || progress.state().contains(claw.id()))
            continue;
        if (claw.status() == ClawStatus::configuring) {
            Console::print(QStringLiteral("DEBUG _buildContent: Auto-starting tracking for ") + claw.id());
            progress.startTracking(claw.id());
        } else if (claw.provisionLogs() && !claw.provisionLogs()->empty()) {
            progress.initFromClaw(claw);
        }
    }
}
