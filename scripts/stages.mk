# What each stage of the test command waits for: scripts/test.sh, which lists
# the stages, runs make on this file with them as goals and -j as the stages
# at once. A STAGE.build step is the stage's build alone, so that a stage
# needing only that build need not wait for its tests.
step = @bash scripts/test.sh --step $@

.PHONY: $(MAKECMDGOALS) $(MAKECMDGOALS:%=%.build)

host.build host-sanitize fuzz.build: ; $(step)
host: host.build ; $(step)
fuzz: fuzz.build ; $(step)
# The Wine tests run the host's zav-seed beside the Windows one.
windows.build: host.build ; $(step)
windows windows-64 e2e e2e-64: windows.build ; $(step)
# lint configures trees of its own; it starts after the windows build so as
# not to slow the builds.
lint: windows.build ; $(step)
