// The two seed-file commands and their file dialogs.
#pragma once

// Open dialog for a seed file; its path becomes the key "seed".
void select_seed_flow();
// Open dialog for the source, save dialog for the seed file, then the build.
void create_seed_flow();
