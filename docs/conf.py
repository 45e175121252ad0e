"""Sphinx settings of the documentation: MyST pages, the furo theme, and the
reference pages from the docstrings of zelvane_core and _zelvane_core."""

project = "zelvane core"
extensions = ["myst_parser", "sphinx.ext.autodoc"]
source_suffix = {".md": "markdown"}
exclude_patterns = ["_build"]
html_theme = "furo"
html_title = "zelvane core"
myst_heading_anchors = 3
autodoc_member_order = "bysource"
autodoc_typehints = "description"
