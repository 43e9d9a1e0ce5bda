# SPDX-License-Identifier: BSD-2-Clause
message(FATAL_ERROR "GoogleTest was not found when this build was configured, so its "
                    "test suites were not built: install it (Debian: apt-get install "
                    "libgtest-dev libgmock-dev), then configure again.")
