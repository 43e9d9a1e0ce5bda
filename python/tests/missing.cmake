# SPDX-License-Identifier: BSD-2-Clause
message(FATAL_ERROR "pytest or hypothesis was not found when this build was configured, so "
                    "the Python module's tests were not registered: install them (Debian: "
                    "apt-get install python3-pytest python3-hypothesis), then configure again, "
                    "or configure with -DHAMHASH_BUILD_PYTHON=OFF.")
