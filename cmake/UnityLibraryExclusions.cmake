# Library sources that compile alone, outside the batches: their
# file-local names clash with those of a neighbour in the batch.
set(velmora_library_unity_alone
)
