"""The report's tables, one a file, each made from the results file alone."""
