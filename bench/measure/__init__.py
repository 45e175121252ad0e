"""What the benchmark measures of a model: each measurement a function of the model
(measured_model.py) that returns plain data, numbers, strings, None and lists and
dicts of them, which run.py keeps in the results file under its name."""
