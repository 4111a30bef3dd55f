bit#xxxxxx;
