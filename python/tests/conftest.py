# SPDX-License-Identifier: BSD-2-Clause
from hypothesis import settings


def pytest_configure(config):
    config.addinivalue_line("markers", "large: needs 4 GiB of address space and minutes")


# The same examples on every run, so that a failure in CI comes back.
settings.register_profile("hamhash", derandomize=True, deadline=None, max_examples=200)
settings.load_profile("hamhash")
